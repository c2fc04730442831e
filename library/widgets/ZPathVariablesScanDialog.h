#pragma once

#include <QDialog>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

// The "Undefined Path Variables" window: one row per variable that the board's
// items use without a value here, where the user types or picks a folder.
// Save stores the values, Defer only registers the names; the check box
// suppresses every listed name. GUI thread only; the caller runs it modally.
class ZPathVariablesScanDialog : public QDialog
{
    Q_OBJECT

public:
    // `usage`: variable name -> titles of the items that use it (plain text).
    ZPathVariablesScanDialog(const QMap<QString, QStringList>& usage, QWidget* parent = nullptr);

    void buildRows(const QMap<QString, QStringList>& usage);
    void saveAndAccept();

private:
    struct VariableRow
    {
        QString name;
        QLineEdit* edit = nullptr; // owned by the dialog's widgets
    };

    void defer();
    void suppressListedIfAsked();
    void browseFor(QLineEdit* edit);
    void applyThemeColours(bool dark);

    QList<VariableRow> m_rows;
    QCheckBox* m_dontAsk = nullptr;
    QLabel* m_intro = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_content = nullptr;
    QList<QLabel*> m_usageLabels;
    QList<QFrame*> m_separators;
};
