#pragma once

#include "ZTemplateApply.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QWidget;
class ZGraphicsItem;
class ZItem;

// Where "Apply Template" asks the user how to apply a template: the template
// dialog installs itself here; tests answer it. GUI thread only.
namespace ZTemplateDialogSeam {

// What the user chose in the dialog.
struct Choice
{
    QHash<QString, QVariant> definitionDefaults;
    QHash<QString, ZTemplateApply::Overrides> overrides;
    bool replaceImage = false;
    bool showImage = false;
};

// Runs the dialog modally for the graphic's item and the template; none when cancelled.
using Runner = std::function<std::optional<Choice>(
    ZGraphicsItem* graphic, std::shared_ptr<ZItem> templ, const QString& templateName, QWidget* parent)>;

// The runner in use; assign to replace it.
Runner& runner();

} // namespace ZTemplateDialogSeam
