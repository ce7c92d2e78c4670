// The window's layout: controls, texts, object names, positions and sizes in
// device-independent pixels, tab order.
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "loader/pulse.h"
#include "ui/bevel.h"
#include "ui/form_font.h"
#include "ui/form_icons.h"
#include "ui/form_texts.h"
#include "ui/main_window.h"
#include "ui/port_list.h"
#include "ui/readable_when_disabled.h"

namespace korvane {

namespace {

QString Text(const char* text) { return QString::fromUtf8(text); }

template <typename Widget>
Widget* Named(Widget* widget, const char* objectName) {
    widget->setObjectName(QString::fromUtf8(objectName));
    return widget;
}

QLabel* MakeLabel(QWidget* window, const char* name, const char* text, int left, int top) {
    auto* label = Named(new QLabel(Text(text), window), name);
    label->move(left, top);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPushButton* MakeButton(QWidget* window, const char* name, const char* text, QRect geometry) {
    auto* button = Named(new QPushButton(Text(text), window), name);
    button->setGeometry(geometry);
    // Enter clicks the button that has the focus; outside a dialog no button
    // is the window's default one.
    button->setAutoDefault(true);
    return button;
}

// Disabled: neither focus nor typing; its text stays readable.
QLineEdit* MakeShowingEdit(QWidget* window, const char* name, QRect geometry) {
    auto* edit = Named(new QLineEdit(window), name);
    edit->setGeometry(geometry);
    edit->setEnabled(false);
    KeepReadableWhenDisabled(*edit);
    return edit;
}

template <typename List = QComboBox, std::size_t N>
List* MakeList(QWidget* window, const char* name, const char* const (&items)[N], QRect geometry) {
    auto* list = Named(new List(window), name);  // not editable: a choice from the list only
    for (const char* item : items) list->addItem(Text(item));
    list->setCurrentIndex(-1);
    list->setGeometry(geometry);
    return list;
}

}  // namespace

void MainWindow::createControls() {
    namespace names = widget_names;

    setWindowTitle(Text(form_texts::Title));
    setWindowIcon(FormIcon());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(340, 313);

    fileNameEdit_ = MakeShowingEdit(this, names::FileNameEdit, {39, 20, 189, 24});
    chooseFileButton_ = MakeButton(this, names::ChooseFileButton, form_texts::ChooseFileButton, {232, 17, 105, 31});
    QLabel* portLabel = MakeLabel(this, names::PortLabel, form_texts::PortLabel, 10, 74);
    portList_ = MakeList<PortList>(this, names::PortList, PortNames, {39, 69, 71, 24});
    rateList_ = MakeList(this, names::RateList, SpeedNames, {118, 69, 70, 24});
    QLabel* rateLabel = MakeLabel(this, names::RateLabel, form_texts::RateLabel, 197, 74);
    eepromBox_ = Named(new QCheckBox(Text(form_texts::EepromBox), this), names::EepromBox);
    eepromBox_->setGeometry(241, 71, 85, 21);
    Named(new Bevel(Bevel::Edge::Top, this), names::TopBevel)->setGeometry(0, 118, 346, 21);
    statusLine_ = MakeShowingEdit(this, names::StatusLine, {39, 138, 277, 24});
    QLabel* statusLabel = MakeLabel(this, names::StatusLabel, form_texts::StatusLabel, 10, 158);
    progressBar_ = Named(new QProgressBar(this), names::ProgressBar);
    progressBar_->setGeometry(39, 177, 277, 20);
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);
    progressBar_->setFocusPolicy(Qt::NoFocus);
    programButton_ = MakeButton(this, names::ProgramButton, form_texts::ProgramButton, {37, 217, 92, 30});
    cancelButton_ = MakeButton(this, names::CancelButton, form_texts::CancelButton, {134, 217, 90, 30});
    helpButton_ = MakeButton(this, names::HelpButton, form_texts::HelpButton, {230, 217, 92, 30});
    Named(new Bevel(Bevel::Edge::Bottom, this), names::BottomBevel)->setGeometry(0, 256, 346, 12);
    QLabel* creditLabel = MakeLabel(this, names::CreditLabel, form_texts::Credit, 49, 276);
    QLabel* webAddressLabel = MakeLabel(this, names::WebAddressLabel, form_texts::WebAddress, 10, 295);

    pulseTimer_ = Named(new QTimer(this), names::PulseTimer);
    pulseTimer_->setInterval(PulseDelay);
    pulseTimer_->setSingleShot(true);
    // Never shorter than the interval: a reset pulse must last its time.
    pulseTimer_->setTimerType(Qt::PreciseTimer);

    QWidget::setTabOrder(chooseFileButton_, portList_);
    QWidget::setTabOrder(portList_, rateList_);
    QWidget::setTabOrder(rateList_, eepromBox_);
    QWidget::setTabOrder(eepromBox_, programButton_);
    QWidget::setTabOrder(programButton_, cancelButton_);
    QWidget::setTabOrder(cancelButton_, helpButton_);
    chooseFileButton_->setFocus();

    UseFittingFont(
        *this,
        {{chooseFileButton_, programButton_, cancelButton_, helpButton_, eepromBox_}, statusLine_, StatusTexts()});
    // Labels size themselves to their text.
    for (QLabel* label : {creditLabel, portLabel, statusLabel, rateLabel, webAddressLabel}) label->adjustSize();

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

}  // namespace korvane
