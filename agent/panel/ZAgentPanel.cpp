// The agent panel's frame: the widget tree, the callbacks the main window
// installs, the active board and selection, the status line and the agent
// session kept per board in the settings.

#include "ZAgentPanel.h"

#include "ZAgentInventory.h"
#include "ZAgentJournal.h"
#include "ZAgentSessionKey.h"
#include "ZAgentShrinkableButton.h"
#include "ZEnvJsonApi.h"
#include "ZItemJsonApi.h"
#include "ZLlmClient.h"
#include "ZTheme.h"

#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// The transcript's own colours, chosen per theme to read at 4.5:1 or more on
// the transcript and on the window: the speakers' names, links, errors and
// quiet notes.
struct TranscriptColours
{
    QColor you;
    QColor bot;
    QColor error;
    QColor dim;
    QColor chip;
};

TranscriptColours transcriptColours(bool dark)
{
    if (dark)
        return {QColor(0x6cb4ee), QColor(0x7cc47c), QColor(0xf28b82), QColor(0xa0a0a0), QColor(0x6cb4ee)};
    return {QColor(0x1a6fbf), QColor(0x2d7a2d), QColor(0xc0392b), QColor(0x666666), QColor(0x0b57d0)};
}

QString transcriptStyleSheet(const TranscriptColours& c)
{
    return QStringLiteral("body  { font-family: sans-serif; font-size: 13px; }"
                          ".you  { color: %1; font-weight: bold; }"
                          ".bot  { color: %2; font-weight: bold; }"
                          ".err  { color: %3; }"
                          "a     { color: %1; text-decoration: none; }"
                          ".docs { color: %4; font-size: 11px; }"
                          ".dim  { color: %4; }"
                          ".msg  { margin-bottom: 10px; }")
        .arg(c.you.name(), c.bot.name(), c.error.name(), c.dim.name());
}

// Entries already written keep the colours they were written in; each of
// them moves to the same role's colour of the other theme.
void recolourTranscript(QTextDocument* document, const TranscriptColours& from, const TranscriptColours& to)
{
    const QList<QPair<QColor, QColor>> moves{
        {from.you, to.you}, {from.bot, to.bot}, {from.error, to.error}, {from.dim, to.dim}};
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().hasProperty(QTextFormat::ForegroundBrush))
                continue;
            const QColor shown = fragment.charFormat().foreground().color();
            for (const auto& [old, now] : moves) {
                if (shown.rgb() != old.rgb())
                    continue;
                QTextCharFormat format;
                format.setForeground(now);
                cursor.setPosition(fragment.position());
                cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
                cursor.mergeCharFormat(format);
                break;
            }
        }
    }
    cursor.endEditBlock();
}

const char* const TitleFieldUuid = "cd76c8f0-7c32-45cd-b325-9b26e57f08be";

struct StandardField
{
    const char* name;
    const char* uuid;
    const char* type;
};

// The standard DataTag fields, in the order the agent's context lists them.
constexpr StandardField StandardFields[] = {
    {"title", "cd76c8f0-7c32-45cd-b325-9b26e57f08be", "string"},
    {"description", "9a2490d8-09ad-4708-8a88-5e878dc02ef8", "string"},
    {"keywords", "74804bfd-0a72-448b-9bd5-446179cf4ec3", "string"},
    {"notes", "4432d787-0b0d-4249-9d49-bf4b78f2170c", "richtext"},
    {"date", "b479359a-e3e8-4d0d-98c3-36badb4181cf", "date"},
    {"link", "37688c0d-a2b7-493f-9e6c-a531d9240fc6", "web"},
    {"role", "e3f1a2b4-c5d6-4789-a0b1-c2d3e4f56789", "combo"},
    {"flagged", "f1a2b3c4-d5e6-4f78-9012-a3b4c5d6e7f8", "combo"},
};

QString providerSetting()
{
    return QSettings().value(QStringLiteral("agent/provider"), QStringLiteral("rules")).toString();
}

QString withoutDtgSuffix(QString name)
{
    if (name.endsWith(QLatin1String(".dtg"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}

} // namespace

ZAgentPanel::ZAgentPanel(QWidget* parent)
    : QWidget(parent)
{
    runner = new ZAgentRunner(this);
    runWatcher = new QFutureWatcher<ZAgentRunner::RunResult>(this);
    // Runs a crashed process left behind become undo entries before this
    // process starts runs of its own; only the first panel does it.
    ZAgentJournal::recoverInterruptedRunsOnce();

    connect(runWatcher, &QFutureWatcherBase::finished, this, &ZAgentPanel::onRunFinished);
    // The runner may speak from a request's worker; the panel as context
    // queues the text to the GUI thread.
    connect(runner, &ZAgentRunner::statusChanged, this, [this](const QString& text) {
        if (statusLabel)
            statusLabel->setText(text.isEmpty() ? buildStatusText() : text);
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tabs = new QTabWidget(this);
    tabs->addTab(buildChatTab(), tr("Chat"));
    tabs->addTab(buildHistoryTab(), tr("History"));
    layout->addWidget(tabs, 1);
    buildStatusBar(layout);
    // Every run, undo and re-apply ends here: the chip names the item as
    // its file now has it.
    connect(this, &ZAgentPanel::agentCommandsExecuted, this, &ZAgentPanel::refreshScopeChip);
}

ZAgentPanel::~ZAgentPanel()
{
    // A task still going holds copies only, but the runner and the session
    // it reads go with the panel: wait for it without touching widgets.
    if (progress)
        progress->stop.store(true);
    runWatcher->disconnect(this);
    runWatcher->waitForFinished();
}

QWidget* ZAgentPanel::buildChatTab()
{
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    stack = new QStackedWidget(tab);
    stack->addWidget(buildSetupPage());
    stack->addWidget(buildChatPage());
    stack->setCurrentIndex(0);
    layout->addWidget(stack, 1);
    return tab;
}

QWidget* ZAgentPanel::buildSetupPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(0);
    layout->addStretch();

    auto* title = new QLabel(tr("AI Agent"), page);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() + 3);
    font.setWeight(QFont::Bold);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addSpacing(12);

    auto* text = new QLabel(tr("Connect an AI model to start chatting.\n\nOpen Preferences and choose a provider:\n"
                               "  •  Anthropic (Claude)\n  •  OpenAI (GPT-4o)\n  •  OpenRouter\n"
                               "  •  Local model (llama.cpp)"),
        page);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addSpacing(20);

    auto* open = new QPushButton(tr("Open Preferences…"), page);
    connect(open, &QPushButton::clicked, this, &ZAgentPanel::openPreferencesRequested);
    layout->addWidget(open);
    layout->addStretch();
    return page;
}

QWidget* ZAgentPanel::buildChatPage()
{
    auto* page = new QWidget;
    m_chatLayout = new QVBoxLayout(page);
    m_chatLayout->setContentsMargins(8, 8, 8, 8);
    m_chatLayout->setSpacing(6);

    scopeChip = new QWidget(page);
    auto* chipLayout = new QHBoxLayout(scopeChip);
    chipLayout->setContentsMargins(0, 0, 0, 0);
    chipLayout->setSpacing(4);
    scopeChipLabel = new QLabel(scopeChip);
    chipLayout->addWidget(scopeChipLabel);
    auto* clear = new QPushButton(QStringLiteral("×"), scopeChip);
    clear->setFlat(true);
    clear->setFixedSize(16, 16);
    clear->setToolTip(tr("Return to environment-wide mode"));
    connect(clear, &QPushButton::clicked, this, [this] { setActiveItem(QString()); });
    chipLayout->addWidget(clear);
    chipLayout->addStretch();
    scopeChip->hide();
    m_chatLayout->addWidget(scopeChip);

    auto* quick = new QHBoxLayout;
    checkItemsButton = new ShrinkableButton(tr("Check items"), page);
    checkItemsButton->setToolTip(tr("Audit this environment — reports missing or incomplete data. Read-only."));
    findImagesButton = new ShrinkableButton(tr("Find images"), page);
    findImagesButton->setToolTip(tr("Search for images for items that don't have one yet — requires a local model."));
    fillMetadataButton = new ShrinkableButton(tr("Fill metadata"), page);
    fillMetadataButton->setToolTip(
        tr("Fill in missing DataTag values (title, description, keywords…) — requires a local model."));
    connect(checkItemsButton, &QPushButton::clicked, this, &ZAgentPanel::onQuickAudit);
    connect(findImagesButton, &QPushButton::clicked, this, &ZAgentPanel::onQuickSearchMissingImages);
    connect(fillMetadataButton, &QPushButton::clicked, this, &ZAgentPanel::onQuickCompleteDataTags);
    quick->addWidget(checkItemsButton);
    quick->addWidget(findImagesButton);
    quick->addWidget(fillMetadataButton);
    quick->addStretch();
    m_chatLayout->addLayout(quick);

    transcript = new QTextEdit(page);
    transcript->setReadOnly(true);
    transcript->setAcceptRichText(true);
    transcript->installEventFilter(this);
    transcript->viewport()->installEventFilter(this);
    transcript->viewport()->setMouseTracking(true);
    auto applyColours = [this](bool dark) {
        const TranscriptColours colours = transcriptColours(dark);
        if (m_transcriptDark != dark)
            recolourTranscript(transcript->document(), transcriptColours(m_transcriptDark), colours);
        m_transcriptDark = dark;
        transcript->document()->setDefaultStyleSheet(transcriptStyleSheet(colours));
        scopeChipLabel->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(colours.chip.name()));
    };
    m_transcriptDark = ZTheme::isDark();
    applyColours(m_transcriptDark);
    connect(ZTheme::notifier(), &ZThemeNotifier::themeChanged, this, applyColours);
    transcript->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(transcript, &QWidget::customContextMenuRequested, this, &ZAgentPanel::showTranscriptMenu);
    m_chatLayout->addWidget(transcript, 1);

    auto* inputRow = new QHBoxLayout;
    input = new QTextEdit(page);
    input->setAcceptRichText(false);
    input->setFixedHeight(68);
    input->setPlaceholderText(defaultPlaceholder());
    input->installEventFilter(this);
    inputRow->addWidget(input, 1);
    sendButton = new QPushButton(tr("Send"), page);
    sendButton->setFixedWidth(64);
    connect(sendButton, &QPushButton::clicked, this, &ZAgentPanel::sendPrompt);
    inputRow->addWidget(sendButton);
    m_chatLayout->addLayout(inputRow);

    auto* copy = new QShortcut(QKeySequence::Copy, this);
    copy->setContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QShortcut::activated, this, [this] {
        if (transcript->textCursor().hasSelection())
            transcript->copy();
    });
    return page;
}

void ZAgentPanel::showTranscriptMenu(const QPoint& pos)
{
    QMenu menu(transcript);
    QAction* copy = menu.addAction(tr("Copy"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(transcript->textCursor().hasSelection());
    connect(copy, &QAction::triggered, transcript, &QTextEdit::copy);
    menu.addSeparator();
    QAction* all = menu.addAction(tr("Select All"));
    all->setShortcut(QKeySequence::SelectAll);
    connect(all, &QAction::triggered, transcript, &QTextEdit::selectAll);
    menu.exec(transcript->mapToGlobal(pos));
}

QWidget* ZAgentPanel::buildHistoryTab()
{
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(8, 8, 8, 8);
    historyList = new QListWidget(tab);
    historyList->setAlternatingRowColors(true);
    historyList->setWordWrap(true);
    layout->addWidget(historyList, 1);
    auto* clear = new QPushButton(tr("Clear History"), tab);
    connect(clear, &QPushButton::clicked, this, [this] {
        session.clearUndoHistory();
        refreshUndoHistory();
    });
    layout->addWidget(clear);
    return tab;
}

void ZAgentPanel::buildStatusBar(QVBoxLayout* layout)
{
    statusLabel = new QLabel(buildStatusText(), this);
    statusLabel->setContentsMargins(8, 2, 8, 2);
    statusLabel->setMinimumWidth(0);
    statusLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The dock may be narrower than the status: it wraps rather than being cut.
    statusLabel->setWordWrap(true);
    statusLabel->setStyleSheet(QStringLiteral(
        "QLabel { color: palette(placeholder-text); font-size: 11px; border-top: 1px solid palette(mid); }"));
    layout->addWidget(statusLabel, 0);
}

QString ZAgentPanel::defaultPlaceholder()
{
    return tr("Ask anything or give an instruction…  (Ctrl+Enter to send)");
}

void ZAgentPanel::insertCard(QWidget* card)
{
    m_chatLayout->insertWidget(m_chatLayout->count() - 1, card);
}

void ZAgentPanel::showStatusText(const QString& text)
{
    if (statusLabel)
        statusLabel->setText(text);
}

QSize ZAgentPanel::minimumSizeHint() const
{
    return QSize(0, 0);
}

void ZAgentPanel::setLlmClient(std::shared_ptr<ZLlmClient> client)
{
    llmClient = std::move(client);
    runner->setLlmClient(llmClient, llmClient ? llmClient->tier() : 1);
    updateChatGate();
    showStatusText(buildStatusText());
    const bool withModel = llmClient != nullptr;
    findImagesButton->setEnabled(withModel);
    fillMetadataButton->setEnabled(withModel);
    if (!withModel) {
        const QString tip = tr("Requires a local model — configure one in Preferences.");
        findImagesButton->setToolTip(tip);
        fillMetadataButton->setToolTip(tip);
    }
}

void ZAgentPanel::setSnapshotProvider(std::function<QJsonObject()> provider)
{
    snapshotProvider = std::move(provider);
}

void ZAgentPanel::setPreferencesProvider(std::function<QJsonArray()> provider)
{
    preferencesProvider = std::move(provider);
}

void ZAgentPanel::setDirtyCheck(std::function<bool()> isDirty, std::function<void()> save)
{
    dirtyCheckFn = std::move(isDirty);
    saveFn = std::move(save);
}

void ZAgentPanel::setEnvCheckFn(std::function<QStringList(const QString&)> envCheck)
{
    envCheckFn = std::move(envCheck);
}

void ZAgentPanel::setActiveEnv(const QString& name)
{
    const bool changed = name != session.activeEnv();
    session.setActiveEnv(name);
    if (changed) {
        // Each board keeps its own history: the entries of the board shown
        // before must not be saved under this board's key, nor come back
        // twice when the window returns to that board.
        const bool hadEntries = !session.undoHistory().isEmpty() || !session.redoHistory().isEmpty();
        session.clearUndoHistory();
        session.clearRedoHistory();
        restoreSessionState();
        if (hadEntries)
            refreshUndoHistory();
    }
    showStatusText(buildStatusText());
}

void ZAgentPanel::restoreSessionState()
{
    const QString stored = QSettings().value(sessionSettingsKey(session.activeEnv())).toString();
    if (stored.isEmpty())
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(stored.toUtf8());
    if (!doc.isObject())
        return;
    restoringSession = true;
    session.restoreStacks(ZAgentSession::fromJson(doc.object()));
    restoringSession = false;
    refreshUndoHistory();
}

void ZAgentPanel::saveSessionState()
{
    if (restoringSession)
        return;
    const QString key = sessionSettingsKey(session.activeEnv());
    const QString text = QString::fromUtf8(session.toJsonText());
    QSettings settings;
    // A long history is a megabyte the settings writer escapes and syncs
    // again: a board shown again or a list refreshed without a change
    // leaves the stored session as it is.
    const QVariant stored = settings.value(key);
    if (stored.typeId() == QMetaType::QString && stored.toString() == text)
        return;
    settings.setValue(key, text);
}

void ZAgentPanel::setActiveItem(const QString& fileName)
{
    setActiveItems(fileName.isEmpty() ? QList<QString>() : QList<QString>{fileName});
}

void ZAgentPanel::setActiveItems(const QList<QString>& fileNames)
{
    session.setActiveItems(fileNames);
    refreshScopeChip();
    showStatusText(buildStatusText());
}

void ZAgentPanel::refreshScopeChip()
{
    if (!scopeChip)
        return;
    const QStringList fileNames = session.activeItems();
    if (fileNames.size() == 1) {
        const QString name = fileNames.first();
        const QJsonObject item = ZItemJsonApi::loadItem(name, false);
        const QString title = item.value(QStringLiteral("datatagValues"))
                                  .toObject()
                                  .value(QLatin1String(TitleFieldUuid))
                                  .toString()
                                  .trimmed();
        const QString label = item.value(QStringLiteral("label")).toString().trimmed();
        const QString shown = !title.isEmpty() ? title : !label.isEmpty() ? label : name;
        scopeChipLabel->setText(tr("Item: ") + shown);
        scopeChip->show();
    } else if (fileNames.size() > 1) {
        scopeChipLabel->setText(tr("%1 items selected").arg(fileNames.size()));
        scopeChip->show();
    } else {
        scopeChip->hide();
    }
}

QString ZAgentPanel::buildStatusText() const
{
    QString model;
    if (llmClient)
        model = llmClient->isAvailable() ? llmClient->tierLabel() : llmClient->tierLabel() + tr(" — unavailable");
    else
        model = providerSetting() == QLatin1String("rules") ? tr("Rules only") : tr("Not configured");

    const QString env = session.activeEnv();
    const QString envPart = env.isEmpty()  ? tr("No environment")
        : env == QLatin1String("Untitled") ? tr("Unsaved environment")
                                           : env;

    const QStringList items = session.activeItems();
    QString itemsPart;
    if (items.size() > 1)
        itemsPart = tr("%1 items").arg(items.size());
    else if (items.size() == 1)
        itemsPart = items.first();

    QString text = model + QStringLiteral("  |  ") + envPart;
    if (!itemsPart.isEmpty())
        text += QStringLiteral("  •  ") + itemsPart;
    return text;
}

void ZAgentPanel::updateChatGate()
{
    if (!stack)
        return;
    const QString provider = providerSetting();
    const bool rules = provider == QLatin1String("rules");
    const bool chat = llmClient || rules;
    stack->setCurrentIndex(chat ? 1 : 0);
    if (chat && rules && transcript && transcript->document()->isEmpty()) {
        appendAgentHtml(tr("Running in <b>Rules Only</b> mode — no AI model. I can still handle common instructions "
                           "in plain words: set a field, find images, audit an environment, change a setting. "
                           "Anything else needs a model (choose a provider in Preferences)."));
    }
}

void ZAgentPanel::refreshStatus()
{
    updateChatGate();
    showStatusText(buildStatusText());
}

QJsonObject ZAgentPanel::liveEnvData() const
{
    return snapshotProvider ? snapshotProvider() : QJsonObject();
}

QJsonObject ZAgentPanel::buildPopulatedContext() const
{
    QJsonObject context = session.toContext();
    context.insert(QStringLiteral("availableEnvs"), ZEnvJsonApi::listEnvironments());
    QJsonArray templates;
    for (const QString& name : ZItemJsonApi::listTemplateNames())
        templates.append(name);
    context.insert(QStringLiteral("availableTemplates"), templates);
    context.insert(QStringLiteral("forceCloud"), QSettings().value(QStringLiteral("agent/forceCloud"), false).toBool());
    return context;
}

void ZAgentPanel::populateDtgContext()
{
    QString name = QStringLiteral("standard");
    const QStringList items = session.activeItems();
    if (!items.isEmpty()) {
        const QString own
            = ZItemJsonApi::loadItem(items.first(), false).value(QStringLiteral("datatagFilename")).toString();
        if (!own.isEmpty())
            name = own;
    }
    name = withoutDtgSuffix(name);
    session.setDtlOptions(dtgOptionValues(name));
    QJsonArray fields;
    for (const StandardField& field : StandardFields) {
        fields.append(QJsonObject{{QStringLiteral("name"), QLatin1String(field.name)},
            {QStringLiteral("uuid"), QLatin1String(field.uuid)}, {QStringLiteral("type"), QLatin1String(field.type)}});
    }
    session.setDatatagFields(fields);
}

QJsonObject ZAgentPanel::dtgOptionValues(const QString& dtgName)
{
    return ::dtgOptionValues(dtgName);
}
