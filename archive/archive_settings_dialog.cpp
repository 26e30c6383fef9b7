/*
 * Builds the archive table settings dialog: seven record-kind boxes, a name box, a unit box and an
 * accept button. SetData keeps a pointer to the caller's table and shows its flags; accepting
 * writes the boxes back into that same table, asks the owner to repaint through repaintTable and
 * closes. Without a table, accepting only closes.
 */
#include "archive/archive_settings_dialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/qt_text.h"

TfmTableHistory::TfmTableHistory(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Настройка параметров сортировки архива"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setModal(false);
    QFont f(QStringLiteral("Times New Roman"));
    f.setPixelSize(16);
    setFont(f);

    static const char *const kinds[] = {
        "Норма", "Заряд", "ПОРОГ", "Корректировка", "Питание вкл/выкл", "Служебные", "Ошибки"};
    auto *records = new QGroupBox(QStringLiteral("Отображаемые записи"), this);
    auto *recordsLayout = new QVBoxLayout(records);
    recordsLayout->setSpacing(0);
    // Box i stands for Rec_visible[i], so the kinds list must stay in the flag order.
    for (int i = 0; i < 7; ++i) {
        CheckBox[std::size_t(i)] = new QCheckBox(q(kinds[i]), records);
        recordsLayout->addWidget(CheckBox[std::size_t(i)]);
    }
    auto *format = new QGroupBox(QStringLiteral("Формат вывода измерений датчиков"), this);
    auto *formatLayout = new QVBoxLayout(format);
    // Spelled as the design gives them.
    CheckBox[7] = new QCheckBox(QStringLiteral("Наименование компанента"), format);
    CheckBox[8] = new QCheckBox(QStringLiteral("Еденицы измерения компанента"), format);
    formatLayout->addWidget(CheckBox[7]);
    formatLayout->addWidget(CheckBox[8]);
    formatLayout->addStretch();
    SpeedButton1 = new QToolButton(format);
    SpeedButton1->setText(QStringLiteral("Принять"));
    formatLayout->addWidget(SpeedButton1, 0, Qt::AlignRight);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(records);
    layout->addWidget(format, 1);
    // The designed size, larger where the texts need it.
    setFixedSize(QSize(469, 227).expandedTo(sizeHint()));
    connect(SpeedButton1, &QToolButton::clicked, this, &TfmTableHistory::SpeedButton1Click);
}

void TfmTableHistory::SetData(TTypehistoryTable *table)
{
    // The pointer is kept even when null, so a later accept writes nothing.
    PTableVisible = table;
    if (!table)
        return;
    for (std::size_t i = 0; i < 7; ++i)
        CheckBox[i]->setChecked(table->Rec_visible[i]);
    // Only position 0 is shown, while accepting sets all five positions from these two boxes, so
    // positions that differed become equal.
    CheckBox[7]->setChecked(table->name_visible[0]);
    CheckBox[8]->setChecked(table->unit_visible[0]);
}

void TfmTableHistory::SpeedButton1Click()
{
    if (PTableVisible) {
        for (std::size_t i = 0; i < 7; ++i)
            PTableVisible->Rec_visible[i] = CheckBox[i]->isChecked();
        for (std::size_t n = 0; n < 5; ++n) {
            PTableVisible->name_visible[n] = CheckBox[7]->isChecked();
            PTableVisible->unit_visible[n] = CheckBox[8]->isChecked();
        }
        // The repaint hook is optional; the flags change even without it.
        if (repaintTable)
            repaintTable();
    }
    close();
}
