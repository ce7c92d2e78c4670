// The window as its designer laid it out: controls, texts, positions and
// sizes in device-independent pixels, tab order.
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "ui/bevel.h"
#include "ui/form_font.h"
#include "ui/form_icons.h"
#include "ui/form_texts.h"
#include "ui/main_form.h"
#include "ui/readable_when_disabled.h"
#include "ui/port_list.h"

namespace {

QString Text(const char* text) { return QString::fromUtf8(text); }

QLabel* MakeLabel(QWidget* form, const char* text, int left, int top) {
    auto* label = new QLabel(Text(text), form);
    label->move(left, top);
    return label;
}

QPushButton* MakeButton(QWidget* form, const char* text, QRect geometry) {
    auto* button = new QPushButton(Text(text), form);
    button->setGeometry(geometry);
    // Enter clicks the button that has the focus; outside a dialog no button
    // is the window's default one.
    button->setAutoDefault(true);
    return button;
}

template <typename List = QComboBox>
List* MakeList(QWidget* form, const char* const (&items)[6], QRect geometry) {
    auto* list = new List(form);  // not editable: a choice from the list only
    for (const char* item : items) list->addItem(Text(item));
    list->setCurrentIndex(-1);
    list->setGeometry(geometry);
    return list;
}

}  // namespace

void TMainForm::CreateControls() {
    using namespace korvane;

    setWindowTitle(Text(form_texts::Title));
    setWindowIcon(FormIcon());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(340, 313);

    Edit1 = new QLineEdit(this);
    Edit1->setGeometry(39, 20, 189, 24);
    Edit1->setEnabled(false);
    KeepReadableWhenDisabled(*Edit1);
    Button1 = MakeButton(this, form_texts::Button1, {232, 17, 105, 31});
    Label3 = MakeLabel(this, form_texts::Label3, 10, 74);
    ComboBox2 = MakeList<PortList>(this, PortNames, {39, 69, 71, 24});
    ComboBox1 = MakeList(this, SpeedNames, {118, 69, 70, 24});
    Label5 = MakeLabel(this, form_texts::Label5, 197, 74);
    CheckBox1 = new QCheckBox(Text(form_texts::CheckBox1), this);
    CheckBox1->setGeometry(241, 71, 85, 21);
    Bevel1 = new Bevel(Bevel::Edge::Top, this);
    Bevel1->setGeometry(0, 118, 346, 21);
    Edit2 = new QLineEdit(this);
    Edit2->setGeometry(39, 138, 277, 24);
    Edit2->setEnabled(false);
    KeepReadableWhenDisabled(*Edit2);
    Label4 = MakeLabel(this, form_texts::Label4, 10, 158);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setGeometry(39, 177, 277, 20);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setFocusPolicy(Qt::NoFocus);
    Button2 = MakeButton(this, form_texts::Button2, {37, 217, 92, 30});
    Button3 = MakeButton(this, form_texts::Button3, {134, 217, 90, 30});
    Button4 = MakeButton(this, form_texts::Button4, {230, 217, 92, 30});
    Bevel2 = new Bevel(Bevel::Edge::Bottom, this);
    Bevel2->setGeometry(0, 256, 346, 12);
    Label1 = MakeLabel(this, form_texts::Label1, 49, 276);
    Label6 = MakeLabel(this, form_texts::Label6, 10, 295);
    for (QLabel* label : {Label1, Label3, Label4, Label5, Label6})
        label->setTextFormat(Qt::PlainText);

    Timer1 = new QTimer(this);
    Timer1->setInterval(250);
    Timer1->setSingleShot(true);
    // Never shorter than the interval: a reset pulse must last its 250 ms.
    Timer1->setTimerType(Qt::PreciseTimer);

    QWidget::setTabOrder(Button1, ComboBox2);
    QWidget::setTabOrder(ComboBox2, ComboBox1);
    QWidget::setTabOrder(ComboBox1, CheckBox1);
    QWidget::setTabOrder(CheckBox1, Button2);
    QWidget::setTabOrder(Button2, Button3);
    QWidget::setTabOrder(Button3, Button4);
    Button1->setFocus();

    UseFittingFont(*this, {{Button1, Button2, Button3, Button4, CheckBox1}, Edit2, StatusTexts()});
    // Labels size themselves to their text, as the designer's did.
    for (QLabel* label : {Label1, Label3, Label4, Label5, Label6}) label->adjustSize();

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}
