#pragma once
// TfmAbout, the about box: a picture across the top and a text panel below it.

#include <QWidget>

class QLabel;

class TfmAbout : public QWidget
{
    Q_OBJECT

public:
    explicit TfmAbout(QWidget *parent = nullptr);

    QLabel *Image1;
    QLabel *Panel1;
};
