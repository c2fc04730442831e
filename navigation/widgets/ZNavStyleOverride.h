#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>
#include <QStyledItemDelegate>

class QSettings;

// The navigation panel's own display style: a font family, a size, a text
// and a background colour, each switched on separately under one master
// switch. A plain value; an invalid colour counts as not set.
struct ZNavOverride
{
    bool enabled = false;
    bool fontFamilyOn = false;
    bool fontSizeOn = false;
    bool textColorOn = false;
    bool bgColorOn = false;
    QString fontFamily;
    int fontSize = 0;
    QColor textColor;
    QColor bgColor;

    // The colour a tree row takes from the override; invalid when none applies.
    QColor rowTextColor() const { return enabled && textColorOn && textColor.isValid() ? textColor : QColor(); }
    QColor rowBgColor() const { return enabled && bgColorOn && bgColor.isValid() ? bgColor : QColor(); }

    // The settings group "NavOverride" of `settings`: nine keys, colours as
    // #AARRGGBB (empty for none). Reading starts from a default record.
    static ZNavOverride read(QSettings& settings);
    void write(QSettings& settings) const;

    friend bool operator==(const ZNavOverride&, const ZNavOverride&) = default;
};

// The text colour of a row that has its own background but no text colour
// of its own: near-black on a light background, near-white on a dark one,
// whatever the theme's text colour is.
QColor readableTextOn(const QColor& background);

// The 28 x 28 disc of a colour: a checkerboard behind a colour that is not
// opaque, a grey disc with a red stroke for no colour.
QIcon makeSwatchIcon(const QColor& color);

// Draws the panel's tree rows in their own fonts (Qt::UserRole + 3) under
// the override, and row texts written as HTML as their plain text. Reads
// the override at each call (not owned; it must outlive the delegate).
class ZNavItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int FontRole = Qt::UserRole + 3;

    ZNavItemDelegate(const ZNavOverride* styleOverride, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The font a row is drawn in, from the view's font, the override and the row's own font.
    QFont rowFont(const QFont& viewFont, const QModelIndex& index) const;
    // A text as drawn: the plain text of HTML when it holds a '<'.
    static QString drawnText(const QString& text);

private:
    const ZNavOverride* m_override;
};
