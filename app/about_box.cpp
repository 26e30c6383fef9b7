/*
 * Builds the about box once, in its constructor. A 360 by 90 pixmap gets a horizontal blue
 * gradient with the model name centred in white bold, and goes into one label. The description
 * goes centred into a second label, stacked below it.
 */
#include "app/about_box.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

TfmAbout::TfmAbout(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("О программе"));
    QPixmap picture(360, 90);
    {
        // The painter lives in this inner block, so painting ends before the pixmap is handed to
        // the label below.
        QPainter p(&picture);
        QLinearGradient gradient(0, 0, 360, 0);
        gradient.setColorAt(0, QColor(0, 70, 140));
        gradient.setColorAt(1, QColor(90, 170, 230));
        p.fillRect(picture.rect(), gradient);
        p.setPen(Qt::white);
        QFont font = p.font();
        font.setPixelSize(30);
        font.setBold(true);
        p.setFont(font);
        p.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("СЕЛВОР-17Т5"));
    }
    Image1 = new QLabel(this);
    Image1->setPixmap(picture);
    Panel1 = new QLabel(this);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setText(QStringLiteral("Сервисная программа газоанализаторов\n"
                                   "СЕЛВОР-17Т5 и СЕЛВОР-17Т5.4"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Image1);
    layout->addWidget(Panel1);
}
