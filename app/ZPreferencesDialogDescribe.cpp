// The preferences described as sentences for the agent: a walk over the
// dialog's layouts in the order a person reads them.
#include "ZPreferencesDialog.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>

namespace {

const QString Separator = QStringLiteral(" › ");
const QString HiddenSentence
    = QStringLiteral(" (This section only shows when it applies — for example when its AI provider is chosen.)");

struct SettingsWalk
{
    QJsonArray entries;
    QString menuPath;
    QString tabTitle;
    QString groupTitle;
    bool hidden = false;
    QString lastSource;
    bool hasLastSource = false;

    QString source() const
    {
        QString text = menuPath + Separator + tabTitle;
        if (!groupTitle.isEmpty())
            text += Separator + groupTitle;
        return text;
    }

    void add(QString text)
    {
        if (hidden)
            text += HiddenSentence;
        const QString where = source();
        entries.append(QJsonObject{{QStringLiteral("source"), where}, {QStringLiteral("text"), text}});
        lastSource = where;
        hasLastSource = true;
    }
};

QString sentence(const QString& text)
{
    QString result = text.simplified();
    if (!result.isEmpty()) {
        const QChar last = result.back();
        if (!QStringLiteral(".!?:)”").contains(last))
            result += QLatin1Char('.');
    }
    return result;
}

bool explicitlyHidden(const QWidget* widget)
{
    return widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

void walkLayout(QLayout* layout, SettingsWalk& walk);
void describeWidget(QWidget* widget, SettingsWalk& walk);

void describeControl(QWidget* widget, const QString& label, SettingsWalk& walk)
{
    QString text;
    if (auto* check = qobject_cast<QCheckBox*>(widget)) {
        text = QStringLiteral("%1: %2.").arg(
            check->text().simplified(), check->isChecked() ? QStringLiteral("on") : QStringLiteral("off"));
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
        text = QStringLiteral("Button “%1”.").arg(button->text());
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        QStringList choices;
        for (int i = 0; i < combo->count(); ++i)
            choices.append(combo->itemText(i).simplified());
        text = QStringLiteral("%1: %2 (choices: %3).")
                   .arg(label, combo->currentText().simplified(), choices.join(QStringLiteral(", ")));
    } else if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
        text = QStringLiteral("%1: %2%3 (%4 to %5).")
                   .arg(label, QString::number(spin->value()), spin->suffix(), QString::number(spin->minimum()),
                       QString::number(spin->maximum()));
    } else if (auto* dspin = qobject_cast<QDoubleSpinBox*>(widget)) {
        text = QStringLiteral("%1: %2%3 (%4 to %5).")
                   .arg(label, dspin->textFromValue(dspin->value()), dspin->suffix(),
                       dspin->textFromValue(dspin->minimum()), dspin->textFromValue(dspin->maximum()));
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        QString value;
        if (edit->echoMode() != QLineEdit::Normal)
            value = edit->text().isEmpty() ? QStringLiteral("not set") : QStringLiteral("set");
        else
            value = edit->text().isEmpty() ? QStringLiteral("empty") : edit->text();
        text = QStringLiteral("%1: %2.").arg(label, value);
        if (edit->text().isEmpty() && !edit->placeholderText().isEmpty())
            text += QStringLiteral(" Hint: %1.").arg(edit->placeholderText());
    } else {
        return;
    }
    if (!label.isEmpty() && !text.startsWith(label))
        text = label + QStringLiteral(": ") + text;
    if (!widget->toolTip().isEmpty())
        text += QLatin1Char(' ') + sentence(widget->toolTip());
    walk.add(text);
}

void describeWidget(QWidget* widget, SettingsWalk& walk)
{
    if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        const QString title = walk.groupTitle;
        const bool hidden = walk.hidden;
        walk.groupTitle = group->title();
        walk.hidden = hidden || explicitlyHidden(group);
        if (group->layout())
            walkLayout(group->layout(), walk);
        walk.groupTitle = title;
        walk.hidden = hidden;
        return;
    }
    if (explicitlyHidden(widget))
        return;
    if (auto* scroll = qobject_cast<QScrollArea*>(widget)) {
        if (scroll->widget())
            describeWidget(scroll->widget(), walk);
        return;
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (label->text().trimmed().isEmpty())
            return;
        const QString note = sentence(label->text());
        if (!walk.entries.isEmpty() && walk.hasLastSource && walk.source() == walk.lastSource) {
            QJsonObject last = walk.entries.last().toObject();
            QString text = last.value(QStringLiteral("text")).toString();
            // The hidden-section sentence stays the entry's last sentence.
            if (walk.hidden && text.endsWith(HiddenSentence))
                text.insert(text.size() - HiddenSentence.size(), QLatin1Char(' ') + note);
            else
                text += QLatin1Char(' ') + note;
            last.insert(QStringLiteral("text"), text);
            walk.entries.replace(walk.entries.size() - 1, last);
        } else {
            walk.add(note);
        }
        return;
    }
    if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QPushButton*>(widget) || qobject_cast<QComboBox*>(widget)
        || qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QLineEdit*>(widget)) {
        describeControl(widget, QString(), walk);
        return;
    }
    if (widget->layout())
        walkLayout(widget->layout(), walk);
}

void walkLayout(QLayout* layout, SettingsWalk& walk)
{
    if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        for (int row = 0; row < form->rowCount(); ++row) {
            QString label;
            if (QLayoutItem* labelItem = form->itemAt(row, QFormLayout::LabelRole)) {
                if (auto* text = qobject_cast<QLabel*>(labelItem->widget())) {
                    label = text->text().simplified();
                    if (label.endsWith(QLatin1Char(':')))
                        label.chop(1);
                }
            }
            QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
            if (!field)
                field = form->itemAt(row, QFormLayout::SpanningRole);
            if (!field)
                continue;
            if (field->layout()) {
                walkLayout(field->layout(), walk);
            } else if (QWidget* widget = field->widget()) {
                if (label.isEmpty())
                    describeWidget(widget, walk);
                else if (!explicitlyHidden(widget))
                    describeControl(widget, label, walk);
            }
        }
        return;
    }
    QList<QRadioButton*> radios;
    for (int i = 0; i < layout->count(); ++i) {
        if (auto* radio = qobject_cast<QRadioButton*>(layout->itemAt(i)->widget()))
            radios.append(radio);
    }
    const bool choice = radios.size() >= 2;
    if (choice) {
        QStringList texts;
        QString checked = QStringLiteral("none");
        for (QRadioButton* radio : radios) {
            texts.append(radio->text());
            if (radio->isChecked())
                checked = radio->text();
        }
        walk.add(QStringLiteral("Choice of %1 — now %2.").arg(texts.join(QStringLiteral(", ")), checked));
    }
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->layout()) {
            walkLayout(item->layout(), walk);
        } else if (QWidget* widget = item->widget()) {
            if (choice && radios.contains(qobject_cast<QRadioButton*>(widget)))
                continue;
            describeWidget(widget, walk);
        }
    }
}

} // namespace

QJsonArray ZPreferencesDialog::describeSettings(ZEnvironmentView* board, ZLlmClient* client, const QString& menuPath)
{
    ZPreferencesDialog dialog(board, client);
    auto* tabs = dialog.findChild<QTabWidget*>();
    if (!tabs)
        return QJsonArray();
    SettingsWalk walk;
    walk.menuPath = menuPath.isEmpty() ? dialog.windowTitle() : menuPath;
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
        titles.append(tabs->tabText(i));
    walk.entries.append(QJsonObject{{QStringLiteral("source"), walk.menuPath},
        {QStringLiteral("text"),
            QStringLiteral("To open Preferences (the settings window), choose %1. Preferences has the tabs %2.")
                .arg(walk.menuPath, titles.join(QStringLiteral(", ")))}});
    for (int i = 0; i < tabs->count(); ++i) {
        walk.tabTitle = tabs->tabText(i);
        walk.groupTitle.clear();
        walk.hidden = false;
        walk.hasLastSource = false;
        walk.lastSource.clear();
        if (QWidget* page = tabs->widget(i); page && page->layout())
            walkLayout(page->layout(), walk);
    }
    return walk.entries;
}
