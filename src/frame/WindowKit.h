#pragma once

#include <QCursor>
#include <QProgressBar>
#include <QRect>
#include <optional>

class QColor;
class QEvent;
class QFont;
class QString;
class QWidget;

// What the program's two windows share: the layout unit, the window font and background, and the
// window pointer with its hover and reset rules.
namespace qm::frame {

// Layout positions are kept in twips; 15 twips make one pixel at 96 dots per inch.
QRect twips(int left, int top, int width, int height);
int twipsToPixels(int twips);

// The windows' font: Arial, bold, at the given size in points.
QFont windowFont(qreal points);

// Fills the widget's background with the colour. A frame (group box) is drawn flat in the colour,
// its caption on the border line, and so are the check boxes and option buttons inside it.
void paintBackground(QWidget* widget, const QColor& color);

// A progress bar that shows its caption (its format) literally: no "%p", "%v" or "%m" in it is
// replaced, so a caption carrying a file name shows the name as it is. A screen reader hears the
// caption as the bar's name.
class CaptionProgressBar : public QProgressBar
{
    Q_OBJECT
public:
    using QProgressBar::QProgressBar;
    QString text() const override { return format(); }
    // Shows the caption, and gives it to a screen reader as the bar's name.
    void setCaption(const QString& caption)
    {
        setFormat(caption);
        setAccessibleName(caption);
    }
};

// Pointer kinds of a window, as numbers kept in its "pointer" property.
enum Pointer { PointerDefault = 0, PointerArrow = 1, PointerBusy = 11, PointerCustom = 99 };

// A cursor file (.cur): the image through Qt's icon reader, the hot spot as the file gives it (its
// first directory entry). Throws qm::Error when the file cannot be read or is no image.
QCursor loadCursorFile(const QString& path);

// The file name of the hand pointer image in the program folder.
QString handPointerFile(const QString& programFolder);

// A window's pointer: the number it keeps, the cursor shown for it, the custom (hand) image, and
// the two rules every window applies to mouse moves.
class WindowPointer
{
public:
    explicit WindowPointer(QWidget& window)
        : m_window(window)
    { }

    int value() const { return m_value; }
    // Sets the number and shows its cursor: arrow, hourglass, the hand (the default pointer
    // without a hand image) or the default pointer for any other number.
    void set(int pointer);

    // Loads the hand from the cursor file; throws qm::Error (the window keeps no hand image then).
    void loadHand(const QString& path);
    bool hasHand() const { return m_hand.has_value(); }

    // Hover rule (a move over a button): the hand, unless the busy pointer shows.
    void hover();
    // Reset rule (a move over the background or a frame): the default pointer, unless busy.
    void reset();
    bool isBusy() const { return m_value == PointerBusy; }

private:
    QWidget& m_window;
    int m_value = PointerDefault;
    std::optional<QCursor> m_hand;
};

} // namespace qm::frame
