#include "app/TFPrin.h"

#include "app/BitmapButton.h"
#include "app/EndingSignals.h"
#include "app/EventHandlers.h"
#include "app/GridBinding.h"
#include "app/GridModel.h"
#include "app/LogView.h"
#include "app/MergeWindowView.h"
#include "app/MessageBoxes.h"
#include "browser/DuplicateBrowser.h"
#include "common/Error.h"
#include "connection/ConnectionSetup.h"
#include "connection/FailureText.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "settings/SystemHost.h"
#include "ui_TFPrin.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <utility>

// The button pictures live in the GUI library; a static library's resources must be pulled in
// by hand, and only from the global namespace.
static void initPictures() {
    Q_INIT_RESOURCE(pictures);
}

namespace uc {

namespace {

// The window font is "MS Sans Serif" 8 points, 11 pixels at 96 dots per inch; the buttons use
// Tahoma 8 points bold. Pixel sizes keep every control's text inside its designed box whatever the
// screen's resolution. The faces that serve, in this order, on every system:
// - for "MS Sans Serif": its TrueType heir Microsoft Sans Serif, which every Windows has, then
//   Liberation Sans and Arimo, whose widths at 11 pixels are those of "MS Sans Serif" for most
//   characters. "MS Sans Serif" itself is a bitmap face: on Windows, Qt lists its 8-point strike by
//   its 13-pixel cell and then asks for 13 pixels of character height, which gives the 10-point
//   strike, every caption a fifth wider than designed; Debian's fontconfig refuses it.
// - for Tahoma: Tahoma, then DejaVu Sans Condensed, whose bold has Tahoma Bold's widths at 11
//   pixels for most characters (both are narrowed faces of the Verdana kind).
const QStringList windowFaces{QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans"),
                              QStringLiteral("Arimo")};
const QStringList buttonFaces{QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed")};
constexpr int fontPixels = 11;

const QString versionSuffix = QStringLiteral("   .: versão 1.02 :.");

// How often the connection's transaction for reads is ended (db::Connection::endReads): a read-only
// read-committed transaction holds nothing back on Firebird 2.5 and 3, but on 4 and 5, in their
// read consistency mode, it holds the server's oldest snapshot at the oldest transaction active
// when it started, and on every version it keeps a DROP of the tables it read waiting. Ended every
// minute, it costs one round trip a minute while the operator works, one more after the last
// action, and nothing while the window sits idle.
constexpr int kReadsEndMs = 60 * 1000;

// The program's icon, drawn at each size it is shown at (pictures/draw_icon.py); the Windows
// executable carries the same pictures for Explorer.
QIcon programIcon() {
    QIcon icon;
    for (int side : {16, 32, 48})
        icon.addFile(QStringLiteral(":/app/pictures/icon-%1.png").arg(side), QSize(side, side));
    return icon;
}

} // namespace

TFPrin::TFPrin(QWidget* parent) : TFPrin(std::make_unique<SystemHost>(), nullptr, parent) {}

TFPrin::TFPrin(const Host& host, QWidget* parent) : TFPrin(nullptr, &host, parent) {}

TFPrin::TFPrin(std::unique_ptr<Host> ownHost, const Host* host, QWidget* parent)
    : QWidget(parent), m_ownHost(std::move(ownHost)), m_host(host ? *host : *m_ownHost), ui(new Ui::TFPrin),
      m_conexao(std::make_unique<db::Connection>()), m_conAUX(std::make_unique<db::Connection>()),
      m_setup(std::make_unique<ConnectionSetup>(*m_conexao, *m_conAUX, m_host)),
      m_qrx(std::make_unique<db::Query>(*m_conexao)), m_browser(std::make_unique<DuplicateBrowser>(*m_conexao)) {
    initPictures();
    configuraConexoes(*m_conexao, *m_conAUX);
    // The first statement opens Conexao; the set-up fills in its parameters just before.
    m_conexao->setBeforeConnect([this] { m_setup->ConexaoBeforeConnect(); });
    ui->setupUi(this);
    // A sizeable border without system menu, minimise, maximise or close button: "&Sair" is the
    // way out.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // On the taskbar and in the task switcher.
    setWindowIcon(programIcon());

    setUpFonts();
    setUpGrids();
    anchorButtonsRight();

    m_encerraLeituras = new QTimer(this);
    m_encerraLeituras->setObjectName(QStringLiteral("tmrEncerraLeituras"));
    m_encerraLeituras->setInterval(kReadsEndMs);
    connect(m_encerraLeituras, &QTimer::timeout, this, [this] {
        // Nothing goes to the server that the operator did not ask for while a box waits for an
        // answer or a run goes on (a run's box may stand over a dead link): the next minute will do.
        if (m_running || MessageBoxes::anyOpen())
            return;
        m_conexao->endReads();
    });
    m_encerraLeituras->start();

    // The taxpayers of the group the search text leaves current are read as an event of their own;
    // a wait for the connection to be opened again is shown on the window.
    m_browser->setQueuedRunner([this](const std::function<void()>& load) { runQueuedHandler(this, load); });
    m_browser->setWaitNotice([this](const QString& text) { showWait(text); });

    connectHandler(ui->BtnSair, &QAbstractButton::clicked, this, [this] { BtnSairClick(); });
    connectHandler(ui->btnProcessa, &QAbstractButton::clicked, this, [this] { btnProcessaClick(); });
    connectHandler(ui->Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
    connectHandler(ui->chkIgnoraPontuacao, &QAbstractButton::toggled, this, [this] { chkIgnoraPontuacaoClick(); });
}

TFPrin::~TFPrin() {
    // The grids go first, while the lists they show still exist.
    delete ui->DBGrid1;
    delete ui->DBGrid2;
    delete ui->DBGrid3;
}

QProgressBar* TFPrin::PB() const {
    return ui->PB;
}
QFrame* TFPrin::PMemo() const {
    return ui->PMemo;
}
LogView* TFPrin::Memo() const {
    return ui->Memo;
}
BitmapButton* TFPrin::btnProcessa() const {
    return ui->btnProcessa;
}

void TFPrin::setUpFonts() {
    QFont font;
    font.setFamilies(windowFaces);
    font.setPixelSize(fontPixels);
    setFont(font);

    QFont buttonFont;
    buttonFont.setFamilies(buttonFaces);
    buttonFont.setPixelSize(fontPixels);
    buttonFont.setBold(true);
    for (BitmapButton* button : {ui->btnProcessa, ui->BtnSair}) {
        button->setFont(buttonFont);
        QPalette palette = button->palette();
        palette.setColor(QPalette::Active, QPalette::ButtonText, Qt::black);
        palette.setColor(QPalette::Inactive, QPalette::ButtonText, Qt::black);
        button->setPalette(palette);
    }
}

void TFPrin::setUpGrids() {
    // ds1, ds2, ds3: note the crossing, the principal list shows in DBGrid3 and the member list
    // in DBGrid2.
    m_ds1 = std::make_unique<GridModel>(m_browser->cds1(), DuplicateBrowser::groupGridColumns());
    m_ds2 = std::make_unique<GridModel>(m_browser->cds2(), DuplicateBrowser::principalGridColumns());
    m_ds3 = std::make_unique<GridModel>(m_browser->cds3(), DuplicateBrowser::memberGridColumns());
    const std::pair<QTableView*, GridModel*> grids[] = {
        {ui->DBGrid1, m_ds1.get()}, {ui->DBGrid3, m_ds2.get()}, {ui->DBGrid2, m_ds3.get()}};
    for (const auto& [view, model] : grids) {
        auto* binding = new GridBinding(*view, *model);
        // A move in a grid reloads lists; its error cannot travel back through the view.
        binding->setErrorHandler([this](const Error& error) { showErrorBox(this, failureText::of(error)); });
    }
}

void TFPrin::anchorButtonsRight() {
    // The bar spans the window's width, so the designed width of the window is the bar's.
    const int designWidth = width();
    m_processaRightGap = designWidth - ui->btnProcessa->geometry().right() - 1;
    m_sairRightGap = designWidth - ui->BtnSair->geometry().right() - 1;
    ui->Panel1->installEventFilter(this);
}

void TFPrin::placeButtons() {
    const int barWidth = ui->Panel1->width();
    for (const auto& [button, gap] : {std::pair{ui->btnProcessa, m_processaRightGap}, {ui->BtnSair, m_sairRightGap}})
        button->move(barWidth - gap - button->width(), button->y());
    // The wait's text takes the bar up to the buttons.
    QLabel* wait = ui->lblAguarde;
    wait->resize(std::max(0, ui->btnProcessa->x() - wait->x() - wait->x()), wait->height());
}

void TFPrin::showWait(const QString& text) {
    QLabel* label = ui->lblAguarde;
    if (text.isEmpty()) {
        if (label->isHidden())
            return;
        label->hide();
        if (std::exchange(m_gaugeHiddenForWait, false))
            ui->PB->show();
        QGuiApplication::restoreOverrideCursor();
        return;
    }
    if (label->isHidden()) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        m_gaugeHiddenForWait = ui->PB->isVisible();
        ui->PB->hide();
    }
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideMiddle, label->width()));
    label->setToolTip(text);
    label->show();
    // The wait holds the event loop: drawn now, or never.
    label->repaint();
}

bool TFPrin::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->Panel1 && event->type() == QEvent::Resize)
        placeButtons();
    return QWidget::eventFilter(watched, event);
}

void TFPrin::setVisible(bool visible) {
    if (visible && !m_shownOnce) {
        m_shownOnce = true;
        runHandler(this, [this] { FormShow(); });
        // A program told to end during the show step never shows its window.
        if (endingSignals::terminating())
            return;
        centreOnScreen();
    }
    QWidget::setVisible(visible);
}

void TFPrin::centreOnScreen() {
    // The whole window, its frame included as far as the platform knows the frame before the
    // window is first shown.
    create();
    QSize outer = size();
    if (const QWindow* handle = windowHandle()) {
        const QMargins frame = handle->frameMargins();
        outer += QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    }
    const QScreen* target = screen() ? screen() : QGuiApplication::primaryScreen();
    if (target)
        move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, outer, target->availableGeometry()).topLeft());
}

void TFPrin::FormShow() {
    db::Query& query = *m_qrx;
    query.close();
    query.setSql(QStringLiteral("SELECT NOME_EMP FROM GR_CAD_EMPRESA WHERE COD_EMP = 1"));
    query.open();
    setWindowTitle(query.fieldAsText(QStringLiteral("NOME_EMP")) + versionSuffix);
    query.close();

    const int groups = m_browser->openGroups();
    ui->Label1->setText(QStringLiteral("Contribuintes Repetidos (") + QString::number(groups) + QLatin1Char(')'));
    m_browser->openPrincipals();
    m_browser->openMembers();
}

void TFPrin::BtnSairClick() {
    close();
}

void TFPrin::btnProcessaClick() {
    // The disabled button keeps a second run from starting; the timer keeps away while this one goes.
    m_running = true;
    struct Ended {
        bool& running;
        ~Ended() { running = false; }
    } ended{m_running};
    // The run takes its taxpayers from the lists: they must be those of the current group.
    m_browser->loadPendingGroup();
    MergeWindowView view(*this);
    MergeRun(*m_conexao, *m_qrx, *m_browser, view).run();
}

void TFPrin::Edit1Change() {
    m_browser->Edit1Change(ui->Edit1->text());
}

void TFPrin::chkIgnoraPontuacaoClick() {
    // As at the end of a run, the three lists read again, the search text applied to the new groups;
    // the title counts the groups of the choice in force.
    if (const auto groups = m_browser->ignorePunctuation(ui->chkIgnoraPontuacao->isChecked()))
        ui->Label1->setText(QStringLiteral("Contribuintes Repetidos (") + QString::number(*groups) + QLatin1Char(')'));
}

} // namespace uc
