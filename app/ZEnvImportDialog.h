#pragma once

#include "ZEnvArchive.h"

#include <QDialog>
#include <QHash>
#include <QSet>
#include <QString>

class QCheckBox;
class QComboBox;
class QScrollArea;

// Between planning and applying an archive import: one row per entry that
// clashes with a different library file, each with its choice, and the
// shared path variables that differ from this computer's, each with a box to
// take the sender's value. GUI thread only.
class ZEnvImportDialog : public QDialog
{
    Q_OBJECT

public:
    // `openInWindow` holds the archive paths of environment entries whose
    // library file an open window shows; those can only be copied or kept.
    ZEnvImportDialog(const ZEnvArchive::ImportPlan& plan, const QSet<QString>& openInWindow, QWidget* parent);

    QHash<QString, ZEnvArchive::Choice> choices() const;
    QSet<QString> takeTheirs() const;
    // Selects `choice` in every row that offers it.
    void setAll(ZEnvArchive::Choice choice);

    // For tests and screenshots: the rows' lookups and the clash list's frame.
    const QHash<QString, QComboBox*>& choiceBoxes() const { return m_choiceBoxes; }
    const QHash<QString, QCheckBox*>& variableBoxes() const { return m_variableBoxes; }
    QScrollArea* clashArea() const { return m_clashArea; }

private:
    QHash<QString, QComboBox*> m_choiceBoxes;
    QHash<QString, QCheckBox*> m_variableBoxes;
    QScrollArea* m_clashArea = nullptr;
};
