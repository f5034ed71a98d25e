// This file provides TForm1's search run control: the start, pause and abort
// commands, the date-mode rule, the search time and the engine notifications.
#include "app/Unit1.h"

#include "app/Application.h"
#include "app/Pump.h"
#include "app/StatusBar.h"
#include "app/Timer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

using namespace Unit1;

namespace {

void SetApplicationTitle(const QString& title) {
    if (auto* app = TApplication::Instance())
        app->SetTitle(title);
}

} // namespace

void TForm1::Button2Click(QObject*) {}

bool TForm1::FileContainsText(const std::string&, const QString&) { return false; }

void TForm1::Button3Click(QObject*) {}

void TForm1::Button4Click(QObject*) {
    RunState = 2;
    ProgressBar1->setValue(0);
    app::ProcessMessages();
    Timer1->SetEnabled(false);
    if (!Closing) {
        for (QWidget* w : std::initializer_list<QWidget*>{
                 Edit1, Memo1, Memo2, Memo3, Memo4, CheckBox1, CheckBox3, Button1, Button2, Edit2,
                 CheckBox2, Button5, Button6})
            w->setEnabled(true);
        Button3->setEnabled(false);
        Button4->setEnabled(false);
        ComboBox1->setEnabled(true);
        ComboBox1Select(ComboBox1);
        app::ProcessMessages();
        zqSearchFiles1->Abort();
        SetApplicationTitle(QString::fromUtf8(Caption));
    }
    StatusBar1->SetPanelText(0, QStringLiteral("Abgebrochen"));
    StatusBar1->SetPanelText(1, QString());
}

void TForm1::ComboBox1Select(QObject*) {
    switch (ComboBox1->currentIndex()) {
    case 0:
        DateTimePicker1->setEnabled(false);
        DateTimePicker2->setEnabled(false);
        break;
    case 1:
    case 2:
    case 3:
        DateTimePicker1->setEnabled(true);
        DateTimePicker2->setEnabled(false);
        break;
    case 4:
        DateTimePicker1->setEnabled(true);
        DateTimePicker2->setEnabled(true);
        break;
    default:
        break;
    }
}

void TForm1::Timer1Timer(QObject*) {}

void TForm1::Timer1StartTimer(QObject*) {}

void TForm1::Timer1StopTimer(QObject*) {}

void TForm1::zqSearchFiles1ValidateFile(zq::TzqCustomSearchFiles*, bool, bool, bool, bool&) {}

void TForm1::zqSearchFiles1ValidateDirectory(zq::TzqCustomSearchFiles*, std::string, bool, bool,
                                             bool&) {}

void TForm1::zqSearchFiles1ExitDirectory(zq::TzqCustomSearchFiles*) {}

void TForm1::zqSearchFiles1Pause(zq::TzqCustomSearchFiles*) {}

void TForm1::zqSearchFiles1Resume(zq::TzqCustomSearchFiles*) {}

void TForm1::zqSearchFiles1Abort(zq::TzqCustomSearchFiles*) {}

void TForm1::zqSearchFiles1Terminate(zq::TzqCustomSearchFiles*) {}
