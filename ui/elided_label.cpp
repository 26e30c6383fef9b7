/*
 * Keeps the full text apart from the shown text and recomputes the shown text in elide() whenever
 * the text, wrapping, size or font changes. Unwrapped, it elides to the content width and lets
 * QLabel paint. Wrapped, it tries ever smaller copies of the font until the text fits, else lays
 * out as many lines as fit with QTextLayout and cuts the last, then paints the result itself in
 * that font. The tool tip holds the full text only while the shown text differs from it.
 */
#include "ui/elided_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStringList>
#include <QTextLayout>

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget *parent) : QLabel(parent), m_mode(mode)
{
    // The ignored horizontal policy lets the layout make the label narrower than its text, which
    // elide() then shortens.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString &text)
{
    // A repeated empty text still goes through, so setting "" on a new label, whose full text
    // starts empty, still clears any shown text.
    if (text == m_full && !text.isEmpty())
        return;
    m_full = text;
    updateGeometry();
    elide();
}

void ElidedLabel::setWrapping(bool wrap)
{
    m_wrap = wrap;
    setWordWrap(wrap);
    updateGeometry();
    elide();
}

QSize ElidedLabel::sizeHint() const
{
    if (m_wrap)
        return minimumSizeHint();
    const QFontMetrics fm = fontMetrics();
    const int margins = contentsMargins().left() + contentsMargins().right() + 2 * margin();
    return QSize(fm.horizontalAdvance(m_full) + margins, QLabel::sizeHint().height());
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Two wide letters around an ellipsis are the least width the label asks for.
    const int width = fontMetrics().horizontalAdvance(QStringLiteral("W…W"));
    if (!m_wrap)
        return QSize(width, QLabel::minimumSizeHint().height());
    // Not the height the whole text would take at some width: the layout gives the room.
    const QMargins m = contentsMargins();
    return QSize(width, fontMetrics().height() + m.top() + m.bottom() + 2 * margin());
}

bool ElidedLabel::hasHeightForWidth() const
{
    // A wrapping label takes the height the layout gives instead of growing for its text.
    return !m_wrap && QLabel::hasHeightForWidth();
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        elide();
}

QRect ElidedLabel::textRoom() const
{
    return contentsRect().adjusted(margin(), margin(), -margin(), -margin());
}

void ElidedLabel::elide()
{
    QString shown;
    if (m_wrap) {
        const QRect room = textRoom();
        const auto fits = [&](const QFont &f) {
            const QRect need = QFontMetrics(f).boundingRect(
                QRect(0, 0, std::max(1, room.width()), 1 << 20),
                int(alignment()) | Qt::TextWordWrap, m_full);
            return need.height() <= room.height() && need.width() <= room.width();
        };
        // A pixel or a point smaller at a time, to three fifths of the label's own font (a status
        // line of a panel may have room for one line of it only).
        QFont f = font();
        const bool pixels = f.pixelSize() > 0;
        const int size = pixels ? f.pixelSize() : std::max(1, f.pointSize());
        bool whole = fits(f);
        // At 16 pixels, s runs 15, 14, ... while s*5 >= 48, so 10 is the smallest size tried (50
        // >= 48, but 9 gives 45).
        for (int s = size - 1; !whole && s * 5 >= size * 3; --s) {
            if (pixels)
                f.setPixelSize(s);
            else
                f.setPointSize(s);
            whole = fits(f);
        }
        m_shownFont = f;
        // When even the smallest size does not fit, the lines are laid out in that smallest font.
        shown = whole ? m_full : wrappedLines(room, f);
    } else {
        const int room = contentsRect().width() - 2 * margin();
        // Elided in the label's own font; a negative room is clamped to 0.
        shown = fontMetrics().elidedText(m_full, m_mode, std::max(0, room));
    }
    setText(shown);
    setToolTip(shown == m_full ? QString() : m_full);
}

void ElidedLabel::paintEvent(QPaintEvent *event)
{
    // A wrapping label draws itself because its text is in m_shownFont, not the widget font QLabel
    // would use.
    if (!m_wrap) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    painter.setFont(m_shownFont);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                   foregroundRole()));
    painter.drawText(textRoom(), int(alignment()) | Qt::TextWordWrap, text());
}

QString ElidedLabel::wrappedLines(const QRect &room, const QFont &font) const
{
    const QFontMetrics fm(font);
    const int width = std::max(1, room.width());
    QString text = m_full;
    // Newlines become line separators so QTextLayout breaks there inside one paragraph.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    int height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        height += fm.lineSpacing();
        // With a line spacing of 20 and a room 50 high, the first line (20 + 20 = 40) is kept
        // whole, and the second (40 + 20 = 60 > 50) takes the rest of the text, elided.
        if (height + fm.lineSpacing() > room.height()) {
            // No room for a line after this one: it takes the rest of the text, cut short.
            QString rest = text.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            lines << fm.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        // trimmed() drops the spaces left at each break.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

void setLabelText(QLabel *label, const QString &text)
{
    // A plain QLabel takes the text as it stands; a null label is ignored.
    if (auto *elided = dynamic_cast<ElidedLabel *>(label))
        elided->setFullText(text);
    else if (label)
        label->setText(text);
}
