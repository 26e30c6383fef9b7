#pragma once
// A label for texts that may be longer than the room a window has for them (file names, status
// texts): it shows the text shortened to its width and, while shortened, the whole text as its
// tool tip.

#include <QLabel>

class ElidedLabel : public QLabel
{
public:
    explicit ElidedLabel(Qt::TextElideMode mode, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    const QString &fullText() const { return m_full; }

    // The whole text where there is room for it, a few characters where there is not.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elide();

    Qt::TextElideMode m_mode;
    QString m_full;
};

// Shows `text` in `label`: shortened with a tool tip when the label is an ElidedLabel, as it
// stands otherwise.
void setLabelText(QLabel *label, const QString &text);
