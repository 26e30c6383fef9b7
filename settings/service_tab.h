#pragma once
// Tab "Зав. настр." of the settings window: the copy of the settings inside the detector (make,
// restore), the detector's own password, the settings report, the entry to sensor installation
// and the change of the program's access password. The window runs the buttons; the tab holds
// the controls and the texts.

#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QToolButton;

inline constexpr const char *C_Msg_PasswordWrongService = "Неправельный пароль";
inline constexpr const char *C_Msg_PasswordWrongAccess = "Пароль неверен";
inline constexpr const char *C_Caption_Copy = "Для резервирования текущих настроек г/а";
inline constexpr const char *C_Caption_Restore = "Для востановления настроек г/а";
inline constexpr const char *C_Caption_DetectorPassword = "Для изменения пароля в г/а";
inline constexpr const char *C_Caption_SensorInstall = "Для установки датчика";
inline constexpr const char *C_Caption_AccessChange = "Для записи";
inline constexpr const char *C_Label9_NoCopy = "Заводские настройки не сохранены.";
inline constexpr const char *C_Label9_Copy = "Копия создана ";
inline constexpr const char *C_Label9_CopyMade = "Резервная копия создана ";
inline constexpr const char *C_Msg_RestoredNotRead =
    "Настройки восстановлены, но не прочитаны из газоанализатора. Закройте окно и прочитайте "
    "газоанализатор заново.";

class TServiceTab : public QWidget
{
    Q_OBJECT

public:
    explicit TServiceTab(QWidget *parent = nullptr);

    QLabel *Label9, *Label10, *Label11, *Label12, *Label13, *Label14, *Label16, *Label17;
    QToolButton *SpeedButton5, *SpeedButton6, *SpeedButton7, *SpeedButton8, *SpeedButton9,
        *SpeedButton11;
    QLineEdit *Edit5, *Edit6;
    QProgressBar *ProgressBar4;
};
