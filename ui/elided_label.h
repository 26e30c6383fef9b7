#pragma once
// A label for texts that may be longer than the room a window has for them (file names, status
// texts): it shows the text shortened to its width and, while shortened, the whole text as its
// tool tip. A wrapping one (status lines with room for a few lines) breaks the text at word
// boundaries and shortens only what its height cannot hold.

#include <QLabel>

class ElidedLabel : public QLabel
{
public:
    explicit ElidedLabel(Qt::TextElideMode mode, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    const QString &fullText() const { return m_full; }
    // The text wraps onto as many lines as the label's height holds, in a font down to three
    // fifths of the label's own where that makes it fit; a text that needs more still shows
    // those lines, the last one cut short at its end, and the whole of it as tool tip. The label
    // takes the room its layout gives it.
    void setWrapping(bool wrap);
    // The font a wrapping label draws its text in now.
    const QFont &shownFont() const { return m_shownFont; }

    // The whole text where there is room for it, a few characters where there is not (one line
    // of them for a wrapping label).
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elide();
    // The lines of the text that the room holds in `font`, the last one shortened.
    QString wrappedLines(const QRect &room, const QFont &font) const;
    // The room the text of a wrapping label is laid out in.
    QRect textRoom() const;

    Qt::TextElideMode m_mode;
    bool m_wrap = false;
    QString m_full;
    QFont m_shownFont; // a wrapping label's text is drawn in it
};

// Shows `text` in `label`: shortened with a tool tip when the label is an ElidedLabel, as it
// stands otherwise.
void setLabelText(QLabel *label, const QString &text);
