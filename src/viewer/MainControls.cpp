// The window's controls, laid out in the order and proportions of the designed form, and the connections of
// their handlers.
#include "Main.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <string_view>
#include <vector>

using namespace vorlan;

namespace {

QString Q(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

}  // namespace

void TForm1::BuildControls() {
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Top bar: four buttons from the left, the About button at the right edge.
    P1 = new QWidget(central);
    P1->setObjectName(QStringLiteral("P1"));
    auto* bar = new QHBoxLayout(P1);
    bar->setContentsMargins(8, 8, 6, 8);
    bar->setSpacing(10);
    auto button = [this](const char* name, const char* caption, int width) {
        auto* b = new QPushButton(Q(caption), P1);
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumSize(width, 25);
        return b;
    };
    Btn1 = button("Btn1", "Загрузить модель...", 130);
    Btn2 = button("Btn2", "Папка с моделями...", 140);
    Btn3 = button("Btn3", "Папка с текстурами...", 140);
    Btn4 = button("Btn4", "Цвет фона...", 100);
    Btn5 = button("Btn5", "О программе...", 120);
    bar->addWidget(Btn1);
    bar->addWidget(Btn2);
    bar->addWidget(Btn3);
    bar->addWidget(Btn4);
    bar->addStretch(1);
    bar->addWidget(Btn5);
    P1->setFixedHeight(std::max(42, Btn1->sizeHint().height() + 16));
    column->addWidget(P1);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    column->addLayout(row, 1);

    View = new DrawArea(this);
    View->setParent(central);
    row->addWidget(View, 1);

    // Right panel: the drawing-mode group, the option boxes and the file list that takes the rest.
    P2 = new QWidget(central);
    P2->setObjectName(QStringLiteral("P2"));
    auto* panel = new QVBoxLayout(P2);
    panel->setContentsMargins(5, 1, 5, 0);
    panel->setSpacing(3);

    Box1 = new QGroupBox(Q("Отображение"), P2);
    Box1->setObjectName(QStringLiteral("Box1"));
    QFont bold = Box1->font();
    bold.setBold(true);
    QFont plain = Box1->font();
    plain.setBold(false);  // set explicitly, or the buttons would take the group's bold font
    Box1->setFont(bold);
    auto* group = new QVBoxLayout(Box1);
    group->setContentsMargins(14, 4, 4, 6);
    group->setSpacing(3);
    for (const DrawingMode& mode : kDrawingModes) {
        auto* r = new QRadioButton(Q(mode.Caption), Box1);
        r->setObjectName(QString::fromLatin1(mode.Control));
        r->setFont(plain);  // the group's caption is bold, its buttons are not
        r->setChecked(std::string_view(mode.Text) == kDefaultDrawingMode);
        group->addWidget(r);
    }
    panel->addWidget(Box1);
    panel->addSpacing(4);

    // The option boxes in their places, each in the state of a first start (no settings file); set before the
    // handlers are connected, so nothing runs for them.
    std::vector<const SwitchOption*> places;
    for (const SwitchOption& option : kSwitchOptions)
        if (option.Control) places.push_back(&option);
    std::ranges::sort(places, {}, &SwitchOption::PanelPlace);
    std::vector<QCheckBox*> boxes;
    for (const SwitchOption* option : places) {
        auto* c = new QCheckBox(Q(option->Caption), P2);
        c->setObjectName(QString::fromLatin1(option->Control));
        c->setChecked(option->Default);
        panel->addWidget(c);
        boxes.push_back(c);
    }
    Points = P2->findChild<QRadioButton*>(QStringLiteral("Points"));
    Lines = P2->findChild<QRadioButton*>(QStringLiteral("Lines"));
    Fills = P2->findChild<QRadioButton*>(QStringLiteral("Fills"));
    ViewPosition = P2->findChild<QCheckBox*>(QStringLiteral("ViewPosition"));
    RotateX = P2->findChild<QCheckBox*>(QStringLiteral("RotateX"));
    RotateY = P2->findChild<QCheckBox*>(QStringLiteral("RotateY"));
    Lights = P2->findChild<QCheckBox*>(QStringLiteral("Lights"));
    UseTextures = P2->findChild<QCheckBox*>(QStringLiteral("UseTextures"));
    MaterialColor = P2->findChild<QCheckBox*>(QStringLiteral("MaterialColor"));
    Transp = P2->findChild<QCheckBox*>(QStringLiteral("Transp"));

    Files = new QListWidget(P2);
    Files->setObjectName(QStringLiteral("Files"));
    Files->setSelectionMode(QAbstractItemView::SingleSelection);
    Files->setSortingEnabled(true);
    panel->addSpacing(2);
    panel->addWidget(Files, 1);
    row->addWidget(P2);
    // 160 wide, room for the longest caption in the usual font; wider only when a larger font needs it.
    int captions = Box1->sizeHint().width();
    for (QCheckBox* box : boxes) captions = std::max(captions, box->sizeHint().width());
    P2->setFixedWidth(std::max(160, captions + 10));

    setCentralWidget(central);

    Status = new QStatusBar(this);
    Status->setObjectName(QStringLiteral("Status"));
    Status->setMinimumHeight(25);
    setStatusBar(Status);

    // Tab order: the top bar, then the group, the boxes, the list, and the boxes that the designed form reaches
    // last.
    std::vector<QWidget*> order = {Btn1, Btn2, Btn3, Btn4, Btn5};
    for (const DrawingMode& mode : kDrawingModes) order.push_back(OptionControl(mode.Control));
    for (const bool last : {false, true}) {
        for (const SwitchOption* option : places)
            if (option->TabLast == last) order.push_back(OptionControl(option->Control));
        if (!last) order.push_back(Files);
    }
    for (size_t i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
    Files->installEventFilter(this);  // the list keeps its own keys
}

void TForm1::ConnectHandlers() {
    // On Wayland a window cannot activate itself, and a compositor may show a new one without activating it (one
    // without a seat never does): there the first frame on screen stands in for the first activation, so that the
    // command-line model does not wait for a click into the window.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        connect(View, &QOpenGLWidget::frameSwapped, this, &TForm1::StartFirstActivation, Qt::SingleShotConnection);
    auto onClick = [this](QPushButton* b, void (TForm1::*handler)()) {
        connect(b, &QPushButton::clicked, this, [this, handler] { Guard([this, handler] { (this->*handler)(); }); });
    };
    onClick(Btn1, &TForm1::Btn1Click);
    onClick(Btn2, &TForm1::Btn2Click);
    onClick(Btn3, &TForm1::Btn3Click);
    onClick(Btn4, &TForm1::Btn4Click);
    onClick(Btn5, &TForm1::Btn5Click);
    // A state set from code runs the handler exactly when it changes, as a click would; a radio button's only
    // when it turns on.
    for (const DrawingMode& mode : kDrawingModes) {
        connect(OptionControl(mode.Control), &QAbstractButton::toggled, this, [this, &mode](bool on) {
            if (on) Guard([this, &mode] { settings_->DrawingModeClick(mode); });
        });
    }
    for (const SwitchOption& option : kSwitchOptions) {
        if (!option.Control) continue;  // set through SetSwitch alone
        connect(OptionControl(option.Control), &QAbstractButton::toggled, this,
                [this, &option](bool on) { Guard([this, &option, on] { settings_->SwitchClick(option, on); }); });
    }
    // The projection follows the view's box, once the box's state is the state's.
    connect(ViewPosition, &QCheckBox::toggled, this, [this] { Guard([this] { ViewPositionClick(); }); });
    // A click on an entry and a move of the selection with the keys both change the selection.
    connect(Files, &QListWidget::itemSelectionChanged, this, [this] { Guard([this] { FilesClick(); }); });
}
