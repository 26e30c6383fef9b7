/*
 * Lays out the service tab in one grid: the copy and restore buttons, two masked password fields,
 * the report, sensor-setup and access-password buttons, and a hidden progress bar. Only Return in
 * the first password field is wired here; the owner connects the buttons.
 */
#include "settings/service_tab.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpressionValidator>
#include <QToolButton>

#include "ui/qt_text.h"

TServiceTab::TServiceTab(QWidget *parent) : QWidget(parent)
{
    auto *g = new QGridLayout(this);
    // Labels wrap, so long texts grow taller instead of widening the grid.
    auto label = [&](const char *text, int row, int col, int span = 1) {
        auto *l = new QLabel(q(text), this);
        l->setWordWrap(true);
        g->addWidget(l, row, col, 1, span);
        return l;
    };
    auto button = [&](const char *text, int row, int col) {
        auto *b = new QToolButton(this);
        b->setText(q(text));
        g->addWidget(b, row, col);
        return b;
    };
    Label9 = label(C_Label9_NoCopy, 0, 0, 2);
    SpeedButton6 = button("Восстановить настройки", 1, 0);
    SpeedButton5 = button("Сохранить настройки", 1, 1);
    Label11 = label("Смена пароля", 2, 0, 2);
    Label12 = label("Введите новый пароль", 3, 0);
    Label13 = label("Повторите пароль", 4, 0);
    // Digits only: the detector stores each character as one byte and its menu offers digits.
    auto *digits =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), this);
    // Both fields share one validator, which accepts from zero to five digits. The minimum of two
    // is checked by packDetectorPassword.
    for (QLineEdit **e : {&Edit5, &Edit6}) {
        *e = new QLineEdit(this);
        (*e)->setEchoMode(QLineEdit::Password);
        (*e)->setMaxLength(5);
        (*e)->setValidator(digits);
    }
    g->addWidget(Edit5, 3, 1);
    g->addWidget(Edit6, 4, 1);
    connect(Edit5, &QLineEdit::returnPressed, Edit6, [this] { Edit6->setFocus(); });
    Label10 = label("При вводе пароля можно использовать только цифры от 0 до 9.", 5, 0, 2);
    Label14 = label("Длина пароля должна быть не менее 2 и не более 5 символов.", 6, 0, 2);
    SpeedButton7 = button("Сменить пароль", 7, 1);
    Label16 = label("Генерация отчета о состоянии газоанализатора.", 8, 0);
    SpeedButton8 = button("Сгенерировать отчет", 8, 1);
    Label17 = label("Настройка датчика после замены.", 9, 0);
    SpeedButton9 = button("Ввод параметров датчика", 9, 1);
    SpeedButton11 = button("Сменить пароль для ЖЗВ", 10, 1);
    ProgressBar4 = new QProgressBar(this);
    ProgressBar4->setTextVisible(false);
    ProgressBar4->hide();
    g->addWidget(ProgressBar4, 11, 0, 1, 2);
    // The stretch row below everything keeps the rows packed at the top when the tab is taller.
    g->setRowStretch(12, 1);
}
