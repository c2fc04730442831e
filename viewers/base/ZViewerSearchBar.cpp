#include "ZViewerSearchBar.h"

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>

namespace {

const char* const FieldStyle = "QLineEdit { color: #e0e0e0; background: rgba(255,255,255,18);  border: 1px solid "
                               "rgba(255,255,255,35); border-radius: 3px; padding: 2px 6px; }";
const char* const ButtonStyle
    = "QPushButton { color: #e0e0e0; background: rgba(255,255,255,15);  border: 1px solid rgba(255,255,255,30); "
      "border-radius: 3px; padding: 2px 10px; }QPushButton:hover { background: rgba(255,255,255,30); }";

QPushButton* stepButton(const QString& text, const QString& tip, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setToolTip(tip);
    button->setStyleSheet(QLatin1String(ButtonStyle));
    return button;
}

} // namespace

ZViewerSearchBar ZViewerSearchBar::build(QWidget* parent, const QString& placeholder)
{
    ZViewerSearchBar parts;
    parts.bar = new QWidget(parent);
    parts.bar->setAutoFillBackground(true);
    QPalette palette = parts.bar->palette();
    palette.setColor(QPalette::Window, QColor(0x16, 0x16, 0x16));
    parts.bar->setPalette(palette);
    parts.bar->raise();
    parts.layout = new QHBoxLayout(parts.bar);
    parts.layout->setContentsMargins(8, 2, 8, 2);
    parts.layout->setSpacing(6);
    auto* find = new QLabel(QStringLiteral("Find:"), parts.bar);
    find->setStyleSheet(QStringLiteral("color: #888;"));
    parts.layout->addWidget(find);
    parts.field = new QLineEdit(parts.bar);
    parts.field->setPlaceholderText(placeholder);
    parts.field->setMaximumWidth(300);
    parts.field->setStyleSheet(QLatin1String(FieldStyle));
    parts.layout->addWidget(parts.field);
    parts.previous = stepButton(QStringLiteral("▲ Prev"), QStringLiteral("Previous result (Shift+F3)"), parts.bar);
    parts.layout->addWidget(parts.previous);
    parts.next = stepButton(QStringLiteral("▼ Next"), QStringLiteral("Next result (F3)"), parts.bar);
    parts.layout->addWidget(parts.next);
    return parts;
}

void ZViewerSearchBar::finish(QPushButton* close) const
{
    layout->addStretch();
    close->setIconSize(QSize(16, 16));
    close->setFixedSize(24, 24);
    layout->addWidget(close);
    bar->hide();
}
