#pragma once
// TfnLog, the console: an MDI child that moves the exchange log's lines into its text view once
// a second, each in its colour and size; and the log switches of the main window's menu.

#include <QWidget>

class QTextEdit;
class QTimer;
class TDebugLog;
struct TmessageToLog;

inline const QString C_Caption_Console = QStringLiteral("Консоль");

// The menu's log switches over the exchange log: switch 0 (logging at all), 4 (command lines)
// and 5 (byte dumps). Nothing here turns switch 0 off; clearing both marks silences the log.
class LogSwitches
{
public:
    explicit LogSwitches(TDebugLog *log) : m_log(log) {}

    // "Консоль+": logging on, both marks set (set, not toggled).
    void consolePlus();
    // "Комманды" and "Команды развернуты" with their new check state.
    void setCommands(bool on);
    void setCommandDumps(bool on);
    bool commands() const;
    bool commandDumps() const;

private:
    TDebugLog *m_log;
};

class TfnLog : public QWidget
{
    Q_OBJECT

public:
    // The most lines the view keeps; older ones scroll away.
    static constexpr int C_MaxShownLines = 100000;

    explicit TfnLog(QWidget *parent = nullptr);

    QTextEdit *RichEdit1;
    QTimer *Timer1;

    void Timer1Timer();
    // Moves every waiting line of the log into the view; an empty log adds nothing.
    void ReadAndVriteToERichEdit();

    QSize sizeHint() const override { return QSize(643, 311); }
};
