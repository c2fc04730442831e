#include "tst_preferences_fixtures.h"

#include "ZDisplayScale.h"
#include "ZEnvironmentView.h"
#include "ZLlmClientAnthropic.h"
#include "ZLlmClientLocal.h"
#include "ZWindowPreferences.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QSignalSpy>

using namespace PrefsFixture;

namespace {

QJsonObject entryWithSource(const QJsonArray& entries, const QString& source, const QString& textStart)
{
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        if (entry.value(QStringLiteral("source")).toString() == source
            && entry.value(QStringLiteral("text")).toString().startsWith(textStart))
            return entry;
    }
    return QJsonObject();
}

} // namespace

using Preferences = PreferencesTest;

TEST_F(Preferences, BuildsFiveTabsInOrderWithTheirGroups)
{
    auto prefs = dialog();
    EXPECT_EQ(prefs->windowTitle(), QStringLiteral("Preferences"));
    EXPECT_FALSE(prefs->windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(prefs->minimumSize(), QSize(480, 460));
    auto* tabs = prefs->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    EXPECT_TRUE(tabs->documentMode());
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
        titles.append(tabs->tabText(i));
    EXPECT_EQ(titles, (QStringList{"General", "Workspace", "Performance", "Advanced", "AI"}));
    const QList<QDialogButtonBox*> boxes = prefs->findChildren<QDialogButtonBox*>();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.first()->standardButtons(), QDialogButtonBox::Close);
    for (const char* title : {"Appearance", "Updates", "File Associations", "Canvas", "Navigation", "Startup",
             "Rendering", "Logging", "Agent", "Startup Tips", "AI Provider", "Local model"})
        EXPECT_NE(group(prefs.get(), QLatin1String(title)), nullptr) << title;
    EXPECT_NE(withText<QLabel>(prefs.get(),
                  QStringLiteral(".env files are Zelmor environments. Registering allows double-clicking them in the "
                                 "file manager to open Zelmor directly.")),
        nullptr);
}

TEST_F(Preferences, ControlsStoreTheirSettingsAtOnce)
{
    auto prefs = dialog();
    QSignalSpy changed(prefs.get(), &ZPreferencesDialog::settingChanged);
    const struct
    {
        const char* check;
        const char* key;
        bool before;
        bool emits;
    } checks[] = {
        {"Automatically check for updates on startup", "autoCheckUpdates", true, false},
        {"Load all item images at startup", "performance/loadAllImagesInMemory", false, true},
        {"Preload 3D viewer on startup", "performance/preload3dViewer", false, true},
        {"Smooth text zoom (cache labels while zooming)", "performance/smoothTextZoom", false, true},
        {"Allow the agent to import files from a folder", "agent/allowFolderScan", true, false},
    };
    for (const auto& c : checks) {
        QCheckBox* box = withText<QCheckBox>(prefs.get(), QLatin1String(c.check));
        ASSERT_NE(box, nullptr) << c.check;
        EXPECT_EQ(box->isChecked(), c.before) << c.check;
        changed.clear();
        box->click();
        EXPECT_EQ(QSettings().value(QLatin1String(c.key)).toBool(), !c.before) << c.check;
        ASSERT_EQ(changed.size(), c.emits ? 1 : 0) << c.check;
        if (c.emits) {
            EXPECT_EQ(changed.first().at(0).toString(), QLatin1String(c.key));
            EXPECT_EQ(changed.first().at(1).toBool(), !c.before);
        }
    }
    const struct
    {
        const char* label;
        const char* key;
        int before;
        int set;
    } spins[] = {
        {"Default item size:", "display/defaultItemLongEdge", 400, 640},
        {"Undo history depth:", "agent/undoDepth", 20, 55},
        {"Confirm at:", "agent/confirmThreshold", 3, 0},
    };
    for (const auto& s : spins) {
        auto* spin = field<QSpinBox>(prefs.get(), QLatin1String(s.label));
        ASSERT_NE(spin, nullptr) << s.label;
        EXPECT_EQ(spin->value(), s.before) << s.label;
        spin->setValue(s.set);
        EXPECT_EQ(QSettings().value(QLatin1String(s.key)).toInt(), s.set) << s.label;
    }
    QSettings().setValue(QStringLiteral("hideEditTip"), true);
    QSettings().setValue(QStringLiteral("hideNavTip"), true);
    withText<QPushButton>(prefs.get(), QStringLiteral("Reset Tips"))->click();
    EXPECT_FALSE(QSettings().contains(QStringLiteral("hideEditTip")));
    EXPECT_FALSE(QSettings().contains(QStringLiteral("hideNavTip")));
}

TEST_F(Preferences, OpeningNeverRewritesAStoredItemSizeOutsideTheBox)
{
    QSettings().setValue(QStringLiteral("display/defaultItemLongEdge"), 3000);
    auto prefs = dialog();
    EXPECT_EQ(field<QSpinBox>(prefs.get(), QStringLiteral("Default item size:"))->value(), 2000);
    prefs.reset();
    EXPECT_EQ(QSettings().value(QStringLiteral("display/defaultItemLongEdge")).toInt(), 3000);
}

TEST_F(Preferences, QualityBoostActsOnTheBoardAndTheProcessBias)
{
    auto prefs = dialog();
    auto* spin = field<QDoubleSpinBox>(prefs.get(), QStringLiteral("Image quality boost:"));
    ASSERT_NE(spin, nullptr);
    spin->setValue(2.25);
    EXPECT_DOUBLE_EQ(QSettings().value(QStringLiteral("display/lodQualityBias")).toDouble(), 2.25);
    EXPECT_DOUBLE_EQ(window->board()->lodQualityBias(), 2.25);
    EXPECT_DOUBLE_EQ(ZDisplayScale::qualityBiasRef(), 2.25);
    spin->setValue(1.0);
    EXPECT_DOUBLE_EQ(ZDisplayScale::qualityBiasRef(), 1.0);
}

TEST_F(Preferences, ThemeButtonsSetTheThemeAndFollowChangesMadeElsewhere)
{
    ZTheme::setMode(ZTheme::Light);
    auto prefs = dialog();
    QRadioButton* dark = withText<QRadioButton>(prefs.get(), QStringLiteral("Dark"));
    QRadioButton* light = withText<QRadioButton>(prefs.get(), QStringLiteral("Light"));
    ASSERT_TRUE(dark && light);
    EXPECT_TRUE(light->isChecked());
    QSignalSpy themes(ZTheme::notifier(), &ZThemeNotifier::themeChanged);
    dark->click();
    EXPECT_EQ(ZTheme::mode(), ZTheme::Dark);
    EXPECT_EQ(themes.size(), 1);
    themes.clear();
    ZTheme::setMode(ZTheme::Light);
    EXPECT_TRUE(light->isChecked());
    EXPECT_EQ(themes.size(), 1); // the dialog's move of the selection adds no second change
    EXPECT_EQ(ZTheme::mode(), ZTheme::Light);
}

TEST_F(Preferences, NavigationControlsDriveTheBoardAndFollowIt)
{
    auto prefs = dialog();
    auto* combo = field<QComboBox>(prefs.get(), QStringLiteral("Navigation mode:"));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Zelmor"));
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    EXPECT_EQ(window->board()->navigationMode(), int(ZEnvironmentView::StandardNavigation));
    window->board()->setNavigationMode(ZEnvironmentView::ZelmorMouseOnly);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Zelmor (Mouse Only)"));

    QCheckBox* arrows
        = withText<QCheckBox>(prefs.get(), QStringLiteral("Arrow keys navigate items  (unchecked: pan canvas)"));
    ASSERT_NE(arrows, nullptr);
    QSignalSpy arrowSpy(window->board(), &ZEnvironmentView::arrowNavModeChanged);
    arrows->click();
    EXPECT_TRUE(window->board()->arrowNavMode());
    EXPECT_EQ(arrowSpy.size(), 1);
    window->board()->setArrowNavMode(false);
    EXPECT_FALSE(arrows->isChecked());
}

TEST_F(Preferences, FileAssociationStatusAndButton)
{
    auto prefs = dialog();
    EXPECT_NE(withText<QLabel>(prefs.get(), QStringLiteral("Not registered")), nullptr);
    QPushButton* button = withText<QPushButton>(prefs.get(), QStringLiteral("Register Now"));
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_EQ(assoc->registrations, 1);
    EXPECT_EQ(button->text(), QStringLiteral("Re-register"));
    EXPECT_NE(withText<QLabel>(prefs.get(), QStringLiteral("Registered — .env files open with Zelmor")), nullptr);
}

TEST_F(Preferences, DiagnosticLogLevelChecksTheBoxAndNamesTheLevel)
{
    for (const char* level : {"zorder", "crashdebug"}) {
        QSettings().setValue(QStringLiteral("logLevel"), QLatin1String(level));
        auto prefs = dialog();
        QCheckBox* box = withText<QCheckBox>(prefs.get(), QStringLiteral("Enable verbose (debug) logging"));
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isChecked()) << level;
        EXPECT_NE(withText<QLabel>(prefs.get(),
                      QStringLiteral("Currently set to the \"%1\" diagnostic level, which logs only the environment "
                                     "category. Toggling this replaces it with the normal or full-debug level.")
                          .arg(QLatin1String(level))),
            nullptr)
            << level;
        QSignalSpy changed(prefs.get(), &ZPreferencesDialog::settingChanged);
        box->click();
        EXPECT_EQ(QSettings().value(QStringLiteral("logLevel")).toString(), QStringLiteral("normal")) << level;
        ASSERT_EQ(changed.size(), 1);
        EXPECT_EQ(changed.first().at(1).toString(), QStringLiteral("normal"));
    }
}

TEST_F(Preferences, ClosingAnyWayKeepsTheChanges)
{
    const std::function<void(ZPreferencesDialog*)> closers[] = {
        [](ZPreferencesDialog* d) { d->close(); },
        [](ZPreferencesDialog* d) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(d, &escape);
        },
        [](ZPreferencesDialog* d) { d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close)->click(); },
    };
    int size = 100;
    for (const auto& closeIt : closers) {
        size += 10;
        auto prefs = dialog();
        prefs->show();
        field<QSpinBox>(prefs.get(), QStringLiteral("Default item size:"))->setValue(size);
        closeIt(prefs.get());
        EXPECT_FALSE(prefs->isVisible());
        prefs.reset();
        EXPECT_EQ(QSettings().value(QStringLiteral("display/defaultItemLongEdge")).toInt(), size);
    }
}

TEST_F(Preferences, DescribeSettingsGivesTheSentencesOfEachControl)
{
    store->entries.insert(QStringLiteral("agent/tmdbApiKey"), QStringLiteral("tmdb-secret"));
    const QJsonArray entries = ZPreferencesDialog::describeSettings(window->board(), nullptr);
    ASSERT_FALSE(entries.isEmpty());
    const QJsonObject first = entries.first().toObject();
    EXPECT_EQ(first.value(QStringLiteral("source")).toString(), QStringLiteral("Preferences"));
    EXPECT_EQ(first.value(QStringLiteral("text")).toString(),
        QStringLiteral(
            "To open Preferences (the settings window), choose Preferences. Preferences has the tabs General, "
            "Workspace, Performance, Advanced, AI."));

    const QString appearance = QStringLiteral("Preferences › General › Appearance");
    int appearanceEntries = 0;
    for (const QJsonValue& value : entries)
        appearanceEntries += value.toObject().value(QStringLiteral("source")).toString() == appearance;
    EXPECT_EQ(appearanceEntries, 1);
    EXPECT_EQ(entryWithSource(entries, appearance, QString()).value(QStringLiteral("text")).toString(),
        QStringLiteral("Choice of Light, Dark, Match system — now Light."));

    EXPECT_EQ(entryWithSource(entries, QStringLiteral("Preferences › Workspace › Canvas"), QStringLiteral("Default"))
                  .value(QStringLiteral("text"))
                  .toString(),
        QStringLiteral("Default item size: 400 px (50 to 2000). Long edge of new items placed in the environment. Long "
                       "edge in pixels applied when placing a new item."));
    EXPECT_EQ(entryWithSource(entries, QStringLiteral("Preferences › Workspace › Canvas"), QStringLiteral("Image"))
                  .value(QStringLiteral("text"))
                  .toString()
                  .left(73),
        QStringLiteral("Image quality boost: 1.00x (0.50 to 3.00). Multiplier on image detail loa"));
    EXPECT_EQ(
        entryWithSource(entries, QStringLiteral("Preferences › Workspace › Navigation"), QStringLiteral("Navigation"))
            .value(QStringLiteral("text"))
            .toString(),
        QStringLiteral("Navigation mode: Zelmor (choices: Zelmor, Standard, Zelmor (Mouse Only))."));
    EXPECT_EQ(entryWithSource(entries, QStringLiteral("Preferences › Advanced › Agent"), QStringLiteral("TMDB"))
                  .value(QStringLiteral("text"))
                  .toString(),
        QStringLiteral("TMDB API key: set."));
    EXPECT_EQ(entryWithSource(entries, QStringLiteral("Preferences › Advanced › Startup Tips"), QString())
                  .value(QStringLiteral("text"))
                  .toString(),
        QStringLiteral("Button “Reset Tips”. Tips will reappear the next time you open Zelmor."));

    // Provider groups other than the chosen one are hidden: described, with the note.
    const QString hidden
        = QStringLiteral(" (This section only shows when it applies — for example when its AI provider is chosen.)");
    const QJsonObject anthropicKey
        = entryWithSource(entries, QStringLiteral("Preferences › AI › Anthropic Claude"), QStringLiteral("API key"));
    EXPECT_EQ(anthropicKey.value(QStringLiteral("text")).toString(),
        QStringLiteral("API key: not set. Hint: sk-ant-....") + hidden);
    int inHidden = 0;
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        if (entry.value(QStringLiteral("source"))
                .toString()
                .startsWith(QStringLiteral("Preferences › AI › OpenRouter"))) {
            ++inHidden;
            EXPECT_TRUE(entry.value(QStringLiteral("text")).toString().endsWith(hidden));
        }
    }
    EXPECT_GE(inHidden, 3);
    for (const QJsonValue& value : entries)
        EXPECT_FALSE(value.toObject().value(QStringLiteral("text")).toString().contains(QStringLiteral("tmdb-secret")));
    // A given menu path is the first source; nothing was stored by describing.
    const QJsonArray withPath
        = ZPreferencesDialog::describeSettings(window->board(), nullptr, QStringLiteral("Zelmor › Settings"));
    EXPECT_EQ(
        withPath.first().toObject().value(QStringLiteral("source")).toString(), QStringLiteral("Zelmor › Settings"));
    EXPECT_FALSE(QSettings().contains(QStringLiteral("display/defaultItemLongEdge")));
}

TEST_F(Preferences, KeysGoToTheCredentialStoreOnlyAndNeverToTheLog)
{
    AllLog log;
    {
        auto prefs = dialog();
        auto* tmdb = field<QLineEdit>(prefs.get(), QStringLiteral("TMDB API key:"));
        ASSERT_NE(tmdb, nullptr);
        EXPECT_EQ(tmdb->echoMode(), QLineEdit::PasswordEchoOnEdit);
        tmdb->setText(QStringLiteral("  tmdb-0123456789  "));
        emit tmdb->editingFinished();
        QList<QLineEdit*> keys;
        for (QLineEdit* edit : prefs->findChildren<QLineEdit*>()) {
            if (edit->echoMode() == QLineEdit::Password)
                keys.append(edit);
        }
        ASSERT_EQ(keys.size(), 3);
        keys.at(0)->setText(QStringLiteral("sk-ant-abcdef"));
        keys.at(1)->setText(QStringLiteral(" sk-openai-abcdef "));
        keys.at(2)->setText(QStringLiteral("sk-or-abcdef"));
    }
    EXPECT_EQ(store->entries.value(QStringLiteral("agent/tmdbApiKey")), QStringLiteral("tmdb-0123456789"));
    EXPECT_EQ(store->entries.value(QStringLiteral("agent/apiKey")), QStringLiteral("sk-ant-abcdef"));
    EXPECT_EQ(store->entries.value(QStringLiteral("agent/openai/apiKey")), QStringLiteral("sk-openai-abcdef"));
    EXPECT_EQ(store->entries.value(QStringLiteral("agent/openrouter/apiKey")), QStringLiteral("sk-or-abcdef"));
    const QString file = settingsFileText();
    for (const char* secret : {"tmdb-0123456789", "sk-ant-abcdef", "sk-openai-abcdef", "sk-or-abcdef"}) {
        EXPECT_FALSE(file.contains(QLatin1String(secret))) << secret;
        EXPECT_FALSE(log.mentions(QLatin1String(secret))) << secret;
    }
    EXPECT_FALSE(file.contains(QStringLiteral("apiKey")));
}

TEST_F(Preferences, AKeyInTheSettingsFileMovesToTheStore)
{
    QSettings().setValue(QStringLiteral("agent/tmdbApiKey"), QStringLiteral("old-tmdb-key"));
    QSettings().setValue(QStringLiteral("agent/apiKey"), QStringLiteral("old-anthropic-key"));
    auto prefs = dialog();
    EXPECT_EQ(field<QLineEdit>(prefs.get(), QStringLiteral("TMDB API key:"))->text(), QStringLiteral("old-tmdb-key"));
    EXPECT_EQ(store->entries.value(QStringLiteral("agent/tmdbApiKey")), QStringLiteral("old-tmdb-key"));
    EXPECT_EQ(store->entries.value(QStringLiteral("agent/apiKey")), QStringLiteral("old-anthropic-key"));
    EXPECT_FALSE(QSettings().contains(QStringLiteral("agent/tmdbApiKey")));
    EXPECT_FALSE(QSettings().contains(QStringLiteral("agent/apiKey")));
    EXPECT_FALSE(settingsFileText().contains(QStringLiteral("old-tmdb-key")));
}

TEST_F(Preferences, AFailingStoreKeepsTheFileKeyAndSaysSo)
{
    QSettings().setValue(QStringLiteral("agent/apiKey"), QStringLiteral("old-anthropic-key"));
    store->failing = true;
    AllLog log;
    auto prefs = dialog();
    // The key is still usable and still in the file; nothing else was written.
    EXPECT_EQ(QSettings().value(QStringLiteral("agent/apiKey")).toString(), QStringLiteral("old-anthropic-key"));
    EXPECT_TRUE(store->entries.isEmpty());
    EXPECT_TRUE(log.mentions(QStringLiteral("credential store: could not move agent/apiKey")));
    EXPECT_FALSE(log.mentions(QStringLiteral("old-anthropic-key")));
    QLabel* status = withText<QLabel>(group(prefs.get(), QStringLiteral("Anthropic Claude")),
        QStringLiteral("Failed: the system keyring could not be read (The credential store is not available.)"));
    EXPECT_NE(status, nullptr);

    auto* tmdb = field<QLineEdit>(prefs.get(), QStringLiteral("TMDB API key:"));
    tmdb->setText(QStringLiteral("new-tmdb"));
    emit tmdb->editingFinished();
    EXPECT_FALSE(settingsFileText().contains(QStringLiteral("new-tmdb")));
    EXPECT_NE(withText<QLabel>(prefs.get(),
                  QStringLiteral("The key was not saved: the system keyring refused it (The credential store is not "
                                 "available.).")),
        nullptr);
}

TEST_F(Preferences, WindowCommandOpensTheDialogAndMirrorsItsChanges)
{
    QAction* command = window->findChild<QAction*>(QStringLiteral("preferencesAction"));
    ASSERT_NE(command, nullptr);
    EXPECT_FALSE(command->shortcuts().isEmpty());
    bool opened = false;
    ZTest::onNextModal<ZPreferencesDialog>([&](ZPreferencesDialog* prefs) {
        opened = true;
        withText<QCheckBox>(prefs, QStringLiteral("Smooth text zoom (cache labels while zooming)"))->click();
        withText<QCheckBox>(prefs, QStringLiteral("Enable verbose (debug) logging"))->click();
        prefs->accept();
    });
    command->trigger();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(window->findChild<QAction*>(QStringLiteral("performance/smoothTextZoom"))->isChecked());
    EXPECT_TRUE(window->board()->smoothTextZoom());
    EXPECT_TRUE(window->findChild<QAction*>(QStringLiteral("verboseLoggingAction"))->isChecked());
}

TEST_F(Preferences, AfterClosingTheWindowHoldsTheClientOfTheChosenProvider)
{
    QList<ZLlmClient*> announced;
    ZWindowPreferences::setClientChangedHook([&](ZWindow*, ZLlmClient* client) { announced.append(client); });
    const struct
    {
        const char* provider;
        const char* kind; // "local", "anthropic", "openai" or "" for none
    } cases[] = {{"local", "local"}, {"anthropic", "anthropic"}, {"openrouter", "openai"}, {"rules", ""}};
    for (const auto& c : cases) {
        announced.clear();
        ZTest::onNextModal<ZPreferencesDialog>([&](ZPreferencesDialog* prefs) {
            auto* combo = field<QComboBox>(prefs, QStringLiteral("Provider:"));
            const int index = combo->findData(QLatin1String(c.provider));
            combo->setCurrentIndex(index);
            emit combo->activated(index);
            prefs->accept();
        });
        ZWindowPreferences::openPreferences(window);
        ZLlmClient* client = ZWindowPreferences::client(window);
        const QString kind = QLatin1String(c.kind);
        EXPECT_EQ(dynamic_cast<ZLlmClientLocal*>(client) != nullptr, kind == QLatin1String("local")) << c.provider;
        EXPECT_EQ(dynamic_cast<ZLlmClientAnthropic*>(client) != nullptr, kind == QLatin1String("anthropic"))
            << c.provider;
        EXPECT_EQ(client == nullptr, kind.isEmpty()) << c.provider;
        ASSERT_FALSE(announced.isEmpty()) << c.provider;
        EXPECT_EQ(announced.first(), client) << c.provider;
        if (auto* local = dynamic_cast<ZLlmClientLocal*>(client)) {
            // No model file here: the start the window began ends with the reason.
            for (int i = 0; i < 500 && announced.size() < 2; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
            EXPECT_EQ(announced.size(), 2);
            EXPECT_TRUE(local->lastError().startsWith(QStringLiteral("Model file not found: ")));
        }
    }
    ZWindowPreferences::setClientChangedHook(nullptr);
}
