#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QListWidget;
class QStandardItemModel;
class QVBoxLayout;
class ZTreeRowBoxes;
class ZTreeView;

// The form in which the user composes a saved search: criteria groups (a
// DataTag definition whose field tree takes the values and whose ticked
// fields take part), the target-type and template filters, and what the
// results show. The widget itself stays hidden; hosts embed its two pages.
// It converts its state to and from the search settings and emits changed()
// on every edit the user makes. GUI thread only.
class ZSearchBuilderWidget : public QWidget
{
    Q_OBJECT

public:
    // One criteria group; a record owned by the builder, its widgets by the
    // criteria page.
    struct Group
    {
        QWidget* container = nullptr;
        QComboBox* combinerCombo = nullptr; // null for the first group
        QComboBox* operatorCombo = nullptr;
        QComboBox* datatagCombo = nullptr;
        ZTreeView* tree = nullptr;
        // Beside the tree; its boxes are kept beside their rows.
        QWidget* checkColumn = nullptr;
        QList<QCheckBox*> checkBoxes; // one per top-level row, property "uid"
        ZTreeRowBoxes* rowBoxes = nullptr; // child of the container
        int titleRow = -1;
    };

    explicit ZSearchBuilderWidget(QWidget* parent = nullptr);
    ~ZSearchBuilderWidget() override;

    // The two pages for the host to embed; without parent until it does.
    QWidget* criteriaPage = nullptr;
    QWidget* displayPage = nullptr;

    QHash<QString, QVariant> toSettingsHash() const;
    void loadFromSettingsHash(const QHash<QString, QVariant>& settings);
    void reset();

    Group* addGroup(int index);
    void removeGroupForButton(QObject* button);
    int groupIndexForButton(QObject* widget) const;
    void loadTemplateIntoGroup(Group* group, const QString& definitionName, const QHash<QString, QVariant>& values);
    void refreshDisplayFields();
    void selectDefaultDisplayFields();
    void selectTitleByDefault();
    void buildTargetTypeCombo();
    void buildItemTemplateCombo();
    void updateTargetTypeText();
    void updateItemTemplateText();
    // Puts the keyboard focus into the first group's Title value (row 0
    // without one) and opens its editor.
    void focusSearchValue();

    QStringList dtgNames;
    QString defaultDtg;
    QVBoxLayout* groupsLayout = nullptr;
    QList<Group*> groups;
    QListWidget* availableList = nullptr;
    QListWidget* displayList = nullptr;
    QCheckBox* displayTreeCheck = nullptr;
    QStandardItemModel* targetTypeModel = nullptr;
    QComboBox* targetTypeCombo = nullptr;
    QStandardItemModel* templateModel = nullptr;
    QComboBox* templateCombo = nullptr;

signals:
    void changed();

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    void buildCriteriaPage();
    void buildDisplayPage();
    ZTreeView* newTree();
    void replaceTree(Group* group);
    // The Field column in sight: the Value column takes the rest of the
    // tree's width and the tree does not start scrolled sideways.
    static void fitColumns(ZTreeView* tree);
    void moveCurrent(QListWidget* from, QListWidget* to);
    void moveDisplayRow(int step);
    static QStringList checkedValues(const QStandardItemModel* model);
    static void checkValues(QStandardItemModel* model, const QStringList& values);

    QPointer<QWidget> m_criteriaPage;
    QPointer<QWidget> m_displayPage;
    bool m_loading = false;
};
