#pragma once

#include <QColor>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QWidget>

class QGridLayout;

// One round colour swatch of the ribbon palette. Left click announces its
// colour, double click asks for a new one, right click offers a reset.
// GUI thread only.
class ColorSwatch : public QPushButton
{
    Q_OBJECT

public:
    ColorSwatch(QColor colour, int size, QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& colour);

signals:
    void clickedColor(QColor colour);
    void doubleClickRequested();
    void resetRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QColor m_color;
    int m_size = 26;
};

// The "A" (text colour) and "ab" (background colour) buttons: a caption over
// a colour bar, highlighted while active. GUI thread only.
class FontColorButton : public QPushButton
{
    Q_OBJECT

public:
    FontColorButton(const QString& caption, QColor colour, QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& colour);
    bool isActive() const { return m_active; }
    void setActive(bool active);

signals:
    void clickedActive(QColor colour);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString m_caption;
    QColor m_color;
    bool m_active = false;
};

// The editors' colour palette: 18 swatches in 9 columns and 2 rows and the
// two colour buttons, which the host lays out itself. A swatch click gives
// the active button that colour and emits that button's change signal only.
// GUI thread only; the buttons and swatches are children of the palette.
class ZRibbonColorPalette : public QWidget
{
    Q_OBJECT

public:
    explicit ZRibbonColorPalette(QWidget* parent = nullptr);

    static QList<QColor> defaultPalette();

    // Replaces the swatch colours (cut to or filled up to 18) and rebuilds.
    void setCustomColors(const QList<QColor>& colours);
    QColor foregroundColor() const;
    QColor backgroundColor() const;
    // Show a colour on "A" or "ab" without emitting anything.
    void setForegroundColorDisplay(const QColor& colour);
    void setBackgroundColorDisplay(const QColor& colour);
    void applyColor(QColor colour);
    void emitForActive();
    void rebuildGrid();
    const QList<ColorSwatch*>& swatchWidgets() const { return swatches; }

    QList<QColor> customColors;
    QList<QColor> defaultColors;
    FontColorButton* fgButton = nullptr;
    FontColorButton* bgButton = nullptr;

    static constexpr int Columns = 9;
    static constexpr int Rows = 2;

signals:
    void foregroundColorChange(const QColor& colour);
    void backgroundColorChange(const QColor& colour);

public slots:
    void onSwatchClicked(QColor colour);
    void onFgClicked(QColor colour);
    void onBgClicked(QColor colour);

private:
    void editSwatch(ColorSwatch* swatch);
    void resetSwatch(ColorSwatch* swatch);

    bool m_backgroundActive = false;
    QList<ColorSwatch*> swatches;
    QGridLayout* grid = nullptr;
};
