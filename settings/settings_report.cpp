/*
 * Builds the settings report as text and saves it. A Lines accumulator collects every line, ending
 * each with CR LF: first a star banner, then the creation time, the identity, the system
 * parameters and one block per channel from channelBlock. Each value sits behind a label padded to
 * 60 characters, so the values form one column. WriteDataGAToFile converts the finished UTF-8 text
 * to Windows-1251 and hands it to the atomic file writer. reportFileStem builds the proposed file
 * name from the same record.
 */
#include "settings/settings_report.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "data/characteristic_file.h"
#include "data/text_format.h"
#include "platform/clock.h"
#include "platform/codepage.h"

namespace {

constexpr std::size_t C_Label_Width = 60;

// Characters, not bytes: the labels are Cyrillic.
std::size_t characters(const std::string &text)
{
    // A UTF-8 continuation byte has the form 10xxxxxx, and every other byte starts a character. So
    // a two-byte Cyrillic letter counts once: "Газ" is 6 bytes but 3 characters.
    std::size_t n = 0;
    for (unsigned char ch : text)
        if ((ch & 0xC0) != 0x80)
            ++n;
    return n;
}

std::string padded(const std::string &label)
{
    const std::size_t n = characters(label);
    // A 3-character label gets 57 spaces. A label of 60 or more characters is returned unchanged,
    // and its value then follows it with no space between.
    return n >= C_Label_Width ? label : label + std::string(C_Label_Width - n, ' ');
}

std::string hex8(int64_t v)
{
    char text[16];
    // Only the low 32 bits are printed, as 8 upper-case hex digits padded with zeros, so -1 prints
    // as FFFFFFFF. The 16-byte buffer holds those 8 digits and the terminator.
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(static_cast<uint32_t>(v)));
    return text;
}

std::string centred(const std::string &text)
{
    // The text is centred in the 56 columns between the "**" borders, which gives a 60-wide line.
    // Clamping the count keeps the padding from underflowing; a longer text simply overruns the
    // border. An 11-character title gets 22 spaces on the left and 23 on the right.
    const std::size_t n = std::min<std::size_t>(characters(text), 56);
    const std::size_t left = (56 - n) / 2;
    return "**" + std::string(left, ' ') + text + std::string(56 - n - left, ' ') + "**";
}

class Lines
{
public:
    void line(const std::string &text = {}) { m_text += text + "\r\n"; }
    void label(const std::string &label, const std::string &value) { line(padded(label) + value); }
    void dec(const std::string &l, int64_t v) { label(l, std::to_string(v)); }
    void hex(const std::string &l, int64_t v) { label(l, hex8(v)); }
    void raw(const std::string &l, float v) { label(l, ConvertRangeSingleToStringADC(v)); }
    const std::string &text() const { return m_text; }

private:
    std::string m_text;
};

void channelBlock(Lines &o, const TTypeDataCell &c, int n, bool read)
{
    // These six spaces belong to the label, so they count toward its 60-character width.
    const std::string in = "      ";
    o.line();
    o.line();
    // A channel never read, or whose write went unanswered, is not known to hold these values.
    o.line("Канал №" + std::to_string(n) + (read ? "" : " (не прочитано)"));
    o.line();
    o.line();
    o.dec(in + "Тип дптчика", c.physics);
    o.dec(in + "Еденицы", c.Unitp);
    o.dec(in + "Еденицы уст.", c.Unitp_scrin);
    o.dec(in + "Газ", c.gas);
    o.dec(in + "Газ уст.", c.gas_scrin);
    o.raw(in + "Диапазон нач.", c.startRange);
    o.raw(in + "Диапазон кон.", c.EndRange);
    o.raw(in + "Диапазон изм. нач.", c.startMeasure);
    o.raw(in + "Диапазон изм. кон.", c.EndMeasure);
    for (int p = 0; p < 4; ++p)
        o.raw(in + "порог " + std::to_string(p + 1), c.Porog[p]);
    o.raw(in + "ПГС 1", c.PGS[0]);
    o.raw(in + "ПГС 3", c.PGS[1]);
    o.raw(in + "ПГС 1 сигн.", c.Upgs[0]);
    o.raw(in + "ПГС 3 сигн.", c.Upgs[1]);
    o.raw(in + "ПГС 1 t.", c.temp[0]);
    o.raw(in + "ПГС 3 t.", c.temp[1]);
    o.raw(in + "ПГС 1 pr.", c.press[0]);
    o.raw(in + "ПГС 3 pr.", c.press[1]);
    const std::string dashes = "        " + std::string(52, '-');
    // Each slot prints its number and type. A slot of type 0 stops there, without length, row
    // count or values.
    for (std::size_t k = 0; k < C_Feature_Slots; ++k) {
        const TFeaturesData &f = c.FeatureRead[k];
        o.line();
        o.dec(in + "Комп. функция " + std::to_string(k + 1), c.Feature[k]);
        o.dec(in + "к.Ф. тип", f.mtype);
        if (f.mtype == 0)
            continue;
        o.dec(in + "к.Ф. длина", f.mleng);
        o.dec(in + "к.Ф. строки", f.arrayCount);
        o.line(dashes);
        // Bounded by the values present: a header copied without its values announces more.
        const int columns = std::min(f.arrayCount, f.columns());
        const int rows = std::min(f.mleng, f.rows());
        // Each column s becomes one printed line of its values in braces, each value followed by "
        // ; ". With 2 columns and 3 rows, that is two lines of three values.
        for (int s = 0; s < columns; ++s) {
            std::string row = "          к.ф. дата   {";
            for (int r = 0; r < rows; ++r)
                row += ConvertRangeSingleToString(f.value(s, r)) + " ; ";
            o.line(row + "}");
        }
        o.line(dashes);
    }
    o.line();
    o.raw(in + "Схемный Кус", c.kys_csh);
    o.raw(in + "PGA Кус", c.kys_PGA);
    // The flag is printed through the float formatter, like the other raw values.
    o.raw(in + "PGA Кус разрешен", static_cast<float>(c.kys_PGA_enable));
    o.hex(in + "Порог сл. бит", c.porog_enable);
    o.hex(in + "Дата корр.", c.data_correct);
    o.dec(in + "Автокалибровка", c.autoCalibrovka);
    o.raw(in + "Смещение", c.U_offset);
}

} // namespace

// The sections come in a fixed order. The time is passed in rather than read here, so the text
// depends only on the record and `now`.
std::string settingsReportText(const TTypeDevaseStructure &r, const QDateTime &now)
{
    Lines o;
    const std::string stars(60, '*');
    const std::string empty = "**" + std::string(56, ' ') + "**";
    o.line(stars);
    o.line(stars);
    o.line(empty);
    for (const char *t :
         {"«ЖЗВ «Кордалит»", "Файл отчета", "Сгенерирован программой", "СЕЛВОР-17Т5_QZV.exe"})
        o.line(centred(t));
    o.line(empty);
    o.line(stars);
    o.line(stars);
    o.line();
    o.line();
    o.line("Дата создания " + all_GetTime(now) + " " + all_GetDate(now));
    o.line();
    o.line();
    o.label("Условное наименование модификации", r.nameGA);
    o.line();
    o.hex("Версия ПО", r.VersionPO);
    o.hex("Модификатор исполнения", r.TypeDev);
    o.label("Дата изготовления", ConvertDatatoString(r.DataMake));
    o.dec("Серийный номер", r.SerialMake);
    o.line();
    o.line();
    const TTypeSystemParametr &s = r.SystemParametr;
    o.dec("Время выключения OLED", s.TimeOledOff);
    o.dec("Звук", s.SoundOnOff);
    o.dec("Вибро", s.VibroOnOff);
    o.dec("Частота звука", s.SoundHz);
    o.dec("Заряд", s.ChargeOnOff);
    o.dec("Контраст", s.Contrast);
    o.dec("Тип АБ", s.AKBType);
    o.dec("Источник темп.", s.SourceTemp);
    o.dec("Звук клавишь", s.KeySound);
    o.raw("Калибр. температурный коэффициент", s.Calibr_temp_coff);
    o.raw("Калибр. температурный значение", s.Calibr_temp_value);
    o.raw("Калибр. давление коэффициент", s.Calibr_press_coff);
    o.raw("Калибр. давление значение", s.Calibr_press_value);
    o.hex("Вектор архива", s.HistoryAddr);
    o.hex("Тип PSB", s.NumberPSB);
    o.hex("Ради модуль", s.FaindRadio);
    o.hex("Датчик давления", s.FaindPress);
    o.hex("Датчик движения", s.FaindAxis);
    o.hex("Ошибка систем", s.SignalErorGA);
    o.hex("Тип PSB", s.NumberPSB);
    // Both password fields are always printed as a fixed mask, never from the record.
    o.label("пар 1", "********");
    o.label("пар 2", "********");
    o.hex("Время остановки", s.StepStop);
    o.dec("Время разрешения выключения", s.TimeOffBreak);
    o.hex("Дата копии", s.DataCopy);
    o.line();
    o.line();
    // Channels are numbered from 1. Each block gets the read flag of its own cell in readState.
    for (std::size_t c = 0; c < C_Channel_Count; ++c)
        channelBlock(o, r.cell[c], static_cast<int>(c + 1), r.readState.cell[c]);
    return o.text();
}

platform::FileWriteResult WriteDataGAToFile(const QString &fname,
                                            const TTypeDevaseStructure &record)
{
    // The text stays UTF-8 until this conversion. The creation time is taken from the platform
    // clock at the moment of the write.
    const std::string bytes =
        platform::toCp1251(settingsReportText(record, platform::clock().localNow()));
    return platform::writeFileAtomically(
        fname, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string reportFileStem(const TTypeDevaseStructure &record, const QDateTime &now)
{
    // The whole stem goes through safeFileNamePart, so characters from nameGA or the UID that
    // cannot appear in a file name are handled there.
    return safeFileNamePart(record.nameGA + "_" + record.UID_str + "_" + all_GetTimeDataFile(now));
}
