#include "ZPreferencesDialog.h"

#include "ZCredentialStore.h"
#include "ZEnvironmentView.h"
#include "ZFileAssociations.h"
#include "ZLlmClientLocal.h"
#include "ZLogging.h"
#include "ZTheme.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QVBoxLayout* pageLayout(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(12);
    layout->setContentsMargins(12, 16, 12, 12);
    return layout;
}

QFormLayout* groupForm(QGroupBox* group)
{
    auto* form = new QFormLayout(group);
    form->setHorizontalSpacing(16);
    return form;
}

// A check box that stores its key on every toggle.
QCheckBox* settingCheck(const QString& text, const QString& key, bool fallback, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setChecked(QSettings().value(key, fallback).toBool());
    QObject::connect(box, &QCheckBox::toggled, box, [key](bool on) { QSettings().setValue(key, on); });
    return box;
}

} // namespace

ZPreferencesDialog::ZPreferencesDialog(ZEnvironmentView* board, ZLlmClient* client, QWidget* parent)
    : QDialog(parent)
    , m_board(board)
    , m_client(client)
{
    Q_ASSERT(board);
    setWindowTitle(QStringLiteral("Preferences"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setMinimumSize(480, 460);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(12, 0, 12, 12);
    auto* tabs = new QTabWidget(this);
    tabs->setDocumentMode(true);
    buildGeneralTab(tabs);
    buildWorkspaceTab(tabs);
    buildPerformanceTab(tabs);
    buildAdvancedTab(tabs);
    buildAiTab(tabs);
    layout->addWidget(tabs);
    layout->addSpacing(4);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::accept);
    layout->addWidget(buttons);
    // Wide enough for every tab title side by side whichever tab is
    // selected: a tab behind the bar's scroll arrows is a setting no one
    // finds. The selected title is drawn bold, so each title is measured
    // once selected.
    const QMargins margins = layout->contentsMargins();
    ensurePolished();
    tabs->ensurePolished();
    int widest = 0;
    for (int i = tabs->count() - 1; i >= 0; --i) {
        tabs->setCurrentIndex(i);
        widest = std::max(widest, tabs->tabBar()->sizeHint().width());
    }
    setMinimumWidth(std::max(minimumWidth(), widest + margins.left() + margins.right()));
    adjustSize();
}

ZPreferencesDialog::~ZPreferencesDialog()
{
    if (m_waitCursor)
        QApplication::restoreOverrideCursor();
    // A start still running on the own client goes on; the client is
    // deleted once it has finished.
    if (m_ownLocal && m_startFuture.isRunning()) {
        ZLlmClientLocal* client = m_ownLocal;
        auto* watcher = new QFutureWatcher<bool>(qApp);
        QObject::connect(watcher, &QFutureWatcher<bool>::finished, qApp, [watcher, client] {
            delete client;
            watcher->deleteLater();
        });
        watcher->setFuture(m_startFuture);
    } else {
        delete m_ownLocal;
    }
}

ZLlmClientLocal* ZPreferencesDialog::takeClient()
{
    ZLlmClientLocal* client = m_ownLocal;
    m_ownLocal = nullptr;
    return client;
}

ZLlmClientLocal* ZPreferencesDialog::activeLocalClient() const
{
    if (m_ownLocal)
        return m_ownLocal;
    return dynamic_cast<ZLlmClientLocal*>(m_client);
}

QLabel* ZPreferencesDialog::noteLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("preferencesNote"));
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.88);
    label->setFont(font);
    // Quieter than the settings' own text, yet readable; a theme switch (the
    // dialog offers one) colours it again.
    ZTheme::makeQuiet(label);
    return label;
}

void ZPreferencesDialog::refreshAssocStatus()
{
    if (!m_assocStatus || !m_assocButton)
        return;
    if (ZFileAssociations::isRegistered()) {
        m_assocStatus->setText(QStringLiteral("Registered — .env files open with Zelmor"));
        m_assocButton->setText(QStringLiteral("Re-register"));
    } else {
        m_assocStatus->setText(QStringLiteral("Not registered"));
        m_assocButton->setText(QStringLiteral("Register Now"));
    }
}

void ZPreferencesDialog::buildGeneralTab(QTabWidget* tabs)
{
    auto* page = new QWidget(tabs);
    QVBoxLayout* layout = pageLayout(page);

    auto* appearance = new QGroupBox(QStringLiteral("Appearance"), page);
    auto* row = new QHBoxLayout(appearance);
    m_lightButton = new QRadioButton(QStringLiteral("Light"), appearance);
    m_darkButton = new QRadioButton(QStringLiteral("Dark"), appearance);
    m_systemButton = new QRadioButton(QStringLiteral("Match system"), appearance);
    m_themeGroup = new QButtonGroup(this);
    m_themeGroup->addButton(m_lightButton, ZTheme::Light);
    m_themeGroup->addButton(m_darkButton, ZTheme::Dark);
    m_themeGroup->addButton(m_systemButton, ZTheme::System);
    row->addWidget(m_lightButton);
    row->addWidget(m_darkButton);
    row->addWidget(m_systemButton);
    row->addStretch();
    if (QAbstractButton* current = m_themeGroup->button(ZTheme::mode()))
        current->setChecked(true);
    connect(m_themeGroup, &QButtonGroup::idToggled, this, [](int id, bool checked) {
        if (checked)
            ZTheme::setMode(ZTheme::Mode(id));
    });
    connect(ZTheme::notifier(), &ZThemeNotifier::themeChanged, this, [this] {
        const QSignalBlocker blocker(m_themeGroup);
        if (QAbstractButton* current = m_themeGroup->button(ZTheme::mode()))
            current->setChecked(true);
    });
    layout->addWidget(appearance);

    auto* updates = new QGroupBox(QStringLiteral("Updates"), page);
    auto* updatesLayout = new QVBoxLayout(updates);
    m_autoUpdateCheck = settingCheck(QStringLiteral("Automatically check for updates on startup"),
        QStringLiteral("autoCheckUpdates"), true, updates);
    updatesLayout->addWidget(m_autoUpdateCheck);
    layout->addWidget(updates);

    auto* assoc = new QGroupBox(QStringLiteral("File Associations"), page);
    auto* assocLayout = new QVBoxLayout(assoc);
    auto* assocRow = new QHBoxLayout;
    m_assocStatus = new QLabel(assoc);
    m_assocButton = new QPushButton(assoc);
    assocRow->addWidget(m_assocStatus, 1);
    assocRow->addWidget(m_assocButton);
    assocLayout->addLayout(assocRow);
    assocLayout->addWidget(
        noteLabel(QStringLiteral(".env files are Zelmor environments. Registering allows "
                                 "double-clicking them in the file manager to open Zelmor directly."),
            assoc));
    refreshAssocStatus();
    connect(m_assocButton, &QPushButton::clicked, this, [this] {
        ZFileAssociations::registerAll(true);
        refreshAssocStatus();
    });
    layout->addWidget(assoc);
    layout->addStretch();
    tabs->addTab(page, QStringLiteral("General"));
}

void ZPreferencesDialog::buildWorkspaceTab(QTabWidget* tabs)
{
    auto* page = new QWidget(tabs);
    QVBoxLayout* layout = pageLayout(page);
    QSettings settings;

    auto* canvas = new QGroupBox(QStringLiteral("Canvas"), page);
    QFormLayout* form = groupForm(canvas);
    m_itemSizeSpin = new QSpinBox(canvas);
    m_itemSizeSpin->setRange(50, 2000);
    m_itemSizeSpin->setSuffix(QStringLiteral(" px"));
    m_itemSizeSpin->setToolTip(QStringLiteral("Long edge of new items placed in the environment"));
    m_itemSizeSpin->setValue(settings.value(QStringLiteral("display/defaultItemLongEdge"), 400).toInt());
    // Connected after the value is set, so a stored size outside the box's
    // range (the board allows 1 to 9999) is shown clamped but never rewritten.
    connect(m_itemSizeSpin, &QSpinBox::valueChanged, this,
        [](int value) { QSettings().setValue(QStringLiteral("display/defaultItemLongEdge"), value); });
    form->addRow(QStringLiteral("Default item size:"), m_itemSizeSpin);
    form->addRow(QString(), noteLabel(QStringLiteral("Long edge in pixels applied when placing a new item."), canvas));

    m_qualitySpin = new QDoubleSpinBox(canvas);
    m_qualitySpin->setRange(0.50, 3.00);
    m_qualitySpin->setSingleStep(0.25);
    m_qualitySpin->setDecimals(2);
    m_qualitySpin->setSuffix(QStringLiteral("x"));
    m_qualitySpin->setToolTip(QStringLiteral("Multiplier on image detail loaded at each zoom level"));
    m_qualitySpin->setValue(settings.value(QStringLiteral("display/lodQualityBias"), 1.0).toDouble());
    connect(m_qualitySpin, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        QSettings().setValue(QStringLiteral("display/lodQualityBias"), value);
        m_board->setLodQualityBias(value);
    });
    form->addRow(QStringLiteral("Image quality boost:"), m_qualitySpin);
    form->addRow(QString(),
        noteLabel(QStringLiteral("1.00x loads image detail matched to the display's pixels. Raise it if images look "
                                 "soft on a large or high-resolution screen (higher values use more memory). Applies "
                                 "to canvas images and DataTag decorations; it changes detail, not size."),
            canvas));
    layout->addWidget(canvas);

    auto* navigation = new QGroupBox(QStringLiteral("Navigation"), page);
    auto* navLayout = new QVBoxLayout(navigation);
    auto* navForm = new QFormLayout;
    navForm->setHorizontalSpacing(16);
    m_navModeCombo = new QComboBox(navigation);
    m_navModeCombo->addItem(QStringLiteral("Zelmor"), int(ZEnvironmentView::ZelmorNavigation));
    m_navModeCombo->addItem(QStringLiteral("Standard"), int(ZEnvironmentView::StandardNavigation));
    m_navModeCombo->addItem(QStringLiteral("Zelmor (Mouse Only)"), int(ZEnvironmentView::ZelmorMouseOnly));
    m_navModeCombo->setCurrentIndex(qMax(0, m_navModeCombo->findData(m_board->navigationMode())));
    connect(m_navModeCombo, &QComboBox::activated, this, [this](int index) {
        m_board->setNavigationMode(ZEnvironmentView::NavigationMode(m_navModeCombo->itemData(index).toInt()));
    });
    connect(m_board, &ZEnvironmentView::navigationModeChanged, this, [this](ZEnvironmentView::NavigationMode mode) {
        const int index = m_navModeCombo->findData(int(mode));
        if (index < 0)
            return;
        const QSignalBlocker blocker(m_navModeCombo);
        m_navModeCombo->setCurrentIndex(index);
    });
    navForm->addRow(QStringLiteral("Navigation mode:"), m_navModeCombo);
    navLayout->addLayout(navForm);
    m_arrowNavCheck = new QCheckBox(QStringLiteral("Arrow keys navigate items  (unchecked: pan canvas)"), navigation);
    m_arrowNavCheck->setChecked(m_board->arrowNavMode());
    connect(m_arrowNavCheck, &QCheckBox::toggled, this, [this](bool on) { m_board->setArrowNavMode(on); });
    connect(m_board, &ZEnvironmentView::arrowNavModeChanged, this, [this](bool on) {
        const QSignalBlocker blocker(m_arrowNavCheck);
        m_arrowNavCheck->setChecked(on);
    });
    navLayout->addWidget(m_arrowNavCheck);
    layout->addWidget(navigation);
    layout->addStretch();
    tabs->addTab(page, QStringLiteral("Workspace"));
}

void ZPreferencesDialog::buildPerformanceTab(QTabWidget* tabs)
{
    auto* page = new QWidget(tabs);
    QVBoxLayout* layout = pageLayout(page);
    auto perfCheck = [this](const QString& text, const QString& key, QWidget* parent) {
        auto* box = new QCheckBox(text, parent);
        box->setChecked(QSettings().value(key, false).toBool());
        connect(box, &QCheckBox::toggled, this, [this, key](bool on) {
            QSettings().setValue(key, on);
            emit settingChanged(key, on);
        });
        return box;
    };

    auto* startup = new QGroupBox(QStringLiteral("Startup"), page);
    auto* startupLayout = new QVBoxLayout(startup);
    m_loadAllImagesCheck = perfCheck(QStringLiteral("Load all item images at startup"),
        QStringLiteral("performance/loadAllImagesInMemory"), startup);
    startupLayout->addWidget(m_loadAllImagesCheck);
    startupLayout->addWidget(noteLabel(
        QStringLiteral("Eliminates load-on-demand pauses but increases startup time and memory use."), startup));
    startupLayout->addSpacing(8);
    m_preload3dCheck = perfCheck(
        QStringLiteral("Preload 3D viewer on startup"), QStringLiteral("performance/preload3dViewer"), startup);
    startupLayout->addWidget(m_preload3dCheck);
    startupLayout->addWidget(noteLabel(QStringLiteral("Warms up the 3D viewer before first use, eliminating the brief "
                                                      "flash on GPU-switching systems. Takes effect on next startup."),
        startup));
    layout->addWidget(startup);

    auto* rendering = new QGroupBox(QStringLiteral("Rendering"), page);
    auto* renderingLayout = new QVBoxLayout(rendering);
    m_smoothTextCheck = perfCheck(QStringLiteral("Smooth text zoom (cache labels while zooming)"),
        QStringLiteral("performance/smoothTextZoom"), rendering);
    renderingLayout->addWidget(m_smoothTextCheck);
    renderingLayout->addWidget(noteLabel(QStringLiteral("Caches label bitmaps while zooming so text stays smooth on "
                                                        "large boards. Applies immediately."),
        rendering));
    layout->addWidget(rendering);
    layout->addStretch();
    tabs->addTab(page, QStringLiteral("Performance"));
}

void ZPreferencesDialog::buildAdvancedTab(QTabWidget* tabs)
{
    auto* page = new QWidget(tabs);
    QVBoxLayout* layout = pageLayout(page);
    QSettings settings;

    auto* logging = new QGroupBox(QStringLiteral("Logging"), page);
    auto* loggingLayout = new QVBoxLayout(logging);
    const QString level = settings.value(QStringLiteral("logLevel"), QStringLiteral("normal")).toString();
    m_debugLogCheck = new QCheckBox(QStringLiteral("Enable verbose (debug) logging"), logging);
    m_debugLogCheck->setChecked(level != QLatin1String("normal"));
    loggingLayout->addWidget(m_debugLogCheck);
    const bool diagnostic = level != QLatin1String("normal") && level != QLatin1String("debug");
    loggingLayout->addWidget(noteLabel(diagnostic
            ? QStringLiteral("Currently set to the \"%1\" diagnostic level, which logs only the environment category. "
                             "Toggling this replaces it with the normal or full-debug level.")
                  .arg(level)
            : QStringLiteral("Debug log may contain file paths and environment data. Useful for troubleshooting; "
                             "leave off for normal use."),
        logging));
    connect(m_debugLogCheck, &QCheckBox::toggled, this, [this](bool on) {
        const QString newLevel = on ? QStringLiteral("debug") : QStringLiteral("normal");
        ZLogger::setLevel(newLevel);
        qCInfo(lcUI).noquote() << "Log level changed to:" << newLevel;
        emit settingChanged(QStringLiteral("logLevel"), newLevel);
    });
    layout->addWidget(logging);

    auto* agent = new QGroupBox(QStringLiteral("Agent"), page);
    QFormLayout* form = groupForm(agent);
    m_tmdbKeyEdit = new QLineEdit(agent);
    m_tmdbKeyEdit->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    m_tmdbKeyEdit->setPlaceholderText(QStringLiteral("optional — enables TMDB posters (2000x3000)"));
    QString error;
    m_tmdbKeyEdit->setText(ZCredentialStore::secret(QStringLiteral("agent/tmdbApiKey"), &error));
    form->addRow(QStringLiteral("TMDB API key:"), m_tmdbKeyEdit);
    // Shown only when the credential store refused the key.
    QLabel* keyError = noteLabel(QString(), agent);
    keyError->setVisible(!error.isEmpty());
    if (!error.isEmpty())
        keyError->setText(QStringLiteral("The key could not be read from the system keyring: ") + error);
    form->addRow(QString(), keyError);
    connect(m_tmdbKeyEdit, &QLineEdit::editingFinished, this, [this, keyError] {
        QString failure;
        if (ZCredentialStore::setSecret(
                QStringLiteral("agent/tmdbApiKey"), m_tmdbKeyEdit->text().trimmed(), &failure)) {
            keyError->hide();
        } else {
            keyError->setText(
                QStringLiteral("The key was not saved: the system keyring refused it (%1).").arg(failure));
            keyError->show();
        }
    });

    m_undoDepthSpin = new QSpinBox(agent);
    m_undoDepthSpin->setRange(1, 100);
    m_undoDepthSpin->setValue(settings.value(QStringLiteral("agent/undoDepth"), 20).toInt());
    connect(m_undoDepthSpin, &QSpinBox::valueChanged, this,
        [](int value) { QSettings().setValue(QStringLiteral("agent/undoDepth"), value); });
    form->addRow(QStringLiteral("Undo history depth:"), m_undoDepthSpin);

    m_confirmSpin = new QSpinBox(agent);
    m_confirmSpin->setRange(0, 9999);
    m_confirmSpin->setValue(settings.value(QStringLiteral("agent/confirmThreshold"), 3).toInt());
    m_confirmSpin->setToolTip(QStringLiteral("Ask before changing this many items or more. 0 always asks."));
    connect(m_confirmSpin, &QSpinBox::valueChanged, this,
        [](int value) { QSettings().setValue(QStringLiteral("agent/confirmThreshold"), value); });
    form->addRow(QStringLiteral("Confirm at:"), m_confirmSpin);

    m_folderScanCheck = settingCheck(QStringLiteral("Allow the agent to import files from a folder"),
        QStringLiteral("agent/allowFolderScan"), true, agent);
    form->addRow(QString(), m_folderScanCheck);
    layout->addWidget(agent);

    auto* tips = new QGroupBox(QStringLiteral("Startup Tips"), page);
    auto* tipsLayout = new QHBoxLayout(tips);
    tipsLayout->addStretch();
    auto* reset = new QPushButton(QStringLiteral("Reset Tips"), tips);
    reset->setToolTip(QStringLiteral("Tips will reappear the next time you open Zelmor"));
    connect(reset, &QPushButton::clicked, this, [] {
        QSettings settings;
        settings.remove(QStringLiteral("hideEditTip"));
        settings.remove(QStringLiteral("hideNavTip"));
    });
    tipsLayout->addWidget(reset);
    layout->addWidget(tips);
    layout->addStretch();
    tabs->addTab(page, QStringLiteral("Advanced"));
}
