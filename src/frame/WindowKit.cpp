/*
 * Provides the layout unit conversion, the font, background painting and pointer handling that the
 * windows share. WindowPointer keeps the pointer number and applies it to its window's cursor.
 * hover and reset change it only while the busy pointer is not showing, and loadHand supplies the
 * hand cursor read by loadCursorFile.
 */
#include "WindowKit.h"

#include "common/Error.h"

#include <QCheckBox>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGroupBox>
#include <QPixmap>
#include <QWidget>
#include <QtEndian>

namespace qm::frame {

int twipsToPixels(int twips)
{
    // At 15 twips per pixel, 1440 twips (an inch) give 96 pixels, 7 twips round to 0 and 8 round
    // to 1.
    return qRound(twips / 15.0);
}

QRect twips(int left, int top, int width, int height)
{
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

QFont windowFont(qreal points)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(points);
    f.setBold(true);
    return f;
}

void paintBackground(QWidget* widget, const QColor& color)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, color);
    widget->setPalette(p);
    widget->setAutoFillBackground(true);
    // A group box's style sheet also colours the check boxes and option buttons inside it, which
    // is why a check box directly in a group box is skipped below.
    if (qobject_cast<QGroupBox*>(widget))
        widget->setStyleSheet(
            QStringLiteral("QGroupBox { background-color: %1; border: 1px solid #a0a0a0; margin-top: 7px; }"
                           "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 7px;"
                           " top: 0px; padding: 0px 2px; background-color: %1; }"
                           "QCheckBox, QRadioButton { background-color: %1; }")
                .arg(color.name()));
    else if (qobject_cast<QCheckBox*>(widget) && !qobject_cast<QGroupBox*>(widget->parentWidget()))
        // A check box on the window itself: the style fills it with its own face otherwise.
        widget->setStyleSheet(QStringLiteral("QCheckBox { background-color: %1; }").arg(color.name()));
}

QCursor loadCursorFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(describe(path, QStringLiteral("the pointer image cannot be read: %1").arg(file.errorString())));
    const QByteArray bytes = file.readAll();
    QPixmap image;
    // The data is tried as a cursor first, then in any format Qt recognises from its content.
    if (!image.loadFromData(bytes, "CUR") && !image.loadFromData(bytes))
        throw Error(describe(path, QStringLiteral("not a cursor or image file")));
    // A cursor file's first directory entry holds the hot spot (header: reserved, type 2, count;
    // entry: width, height, colours, reserved, hot spot x, hot spot y). Other images get the
    // cursor's default, the centre.
    int hotX = -1;
    int hotY = -1;
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    // The 14 bytes cover the six-byte header and the first entry up to hot spot y at offsets 12
    // and 13. Type 2 marks a cursor, so an icon or a shorter file keeps -1.
    if (bytes.size() >= 14 && qFromLittleEndian<quint16>(b + 2) == 2) {
        hotX = qFromLittleEndian<quint16>(b + 10);
        hotY = qFromLittleEndian<quint16>(b + 12);
    }
    return QCursor(image, hotX, hotY);
}

QString handPointerFile(const QString& programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("HAND-M.CUR"));
}

void WindowPointer::set(int pointer)
{
    // The number is stored even when it has no cursor of its own, so value() returns what was set.
    m_value = pointer;
    switch (pointer) {
    case PointerArrow:
        m_window.setCursor(Qt::ArrowCursor);
        break;
    case PointerBusy:
        m_window.setCursor(Qt::WaitCursor);
        break;
    case PointerCustom:
        if (m_hand)
            m_window.setCursor(*m_hand);
        else
            m_window.unsetCursor();
        break;
    default:
        m_window.unsetCursor();
        break;
    }
}

void WindowPointer::loadHand(const QString& path)
{
    // The hand is cleared first, so a load that throws leaves the window without one.
    m_hand.reset();
    m_hand = loadCursorFile(path);
}

void WindowPointer::hover()
{
    // The busy pointer stays until set is called with another number.
    if (!isBusy())
        set(PointerCustom);
}

void WindowPointer::reset()
{
    if (!isBusy())
        set(PointerDefault);
}

} // namespace qm::frame
