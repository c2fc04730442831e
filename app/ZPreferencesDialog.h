#pragma once

#include <QDialog>
#include <QFuture>
#include <QJsonArray>
#include <QString>
#include <QVariant>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTimer;
class ZEnvironmentView;
class ZLlmClient;
class ZLlmClientLocal;

// The modal settings window. Every control writes its setting the moment
// it changes (there is no Apply or Cancel); some act on the board, the
// theme, the logger and the model and MCP services at once.
class ZPreferencesDialog : public QDialog
{
    Q_OBJECT

public:
    // `board` must not be null; `client` is the window's current language
    // model client (may be null, not owned).
    ZPreferencesDialog(ZEnvironmentView* board, ZLlmClient* client, QWidget* parent = nullptr);
    ~ZPreferencesDialog() override;

    // The dialog's own local client, handed over (null when none).
    ZLlmClientLocal* takeClient();
    // The dialog's own local client, else the caller's when it is local.
    ZLlmClientLocal* activeLocalClient() const;

    // A word-wrapped explanatory note in a smaller, muted font.
    static QLabel* noteLabel(const QString& text, QWidget* parent);
    void refreshAssocStatus();

    // Every visible control as plain sentences ({source, text} objects).
    static QJsonArray describeSettings(
        ZEnvironmentView* board, ZLlmClient* client, const QString& menuPath = QString());

    // The local model group's status line from the chosen model and client.
    void refreshLocalStatus();
    // Makes sure the server program is in the server folder (downloading it
    // when needed); true when it is there at the end.
    bool downloadServerBinary();

signals:
    void settingChanged(const QString& key, const QVariant& value);

private:
    void buildGeneralTab(QTabWidget* tabs);
    void buildWorkspaceTab(QTabWidget* tabs);
    void buildPerformanceTab(QTabWidget* tabs);
    void buildAdvancedTab(QTabWidget* tabs);
    void buildAiTab(QTabWidget* tabs);
    QWidget* buildAiAppsGroup(QWidget* parent);
    void chooseProvider(int index);
    void testConnection(const QString& provider, QPushButton* button);
    void chooseLocalModel(int index);
    void downloadLocalModel();
    void toggleLocalServer();

    ZEnvironmentView* m_board = nullptr;
    QRadioButton* m_lightButton = nullptr;
    QRadioButton* m_darkButton = nullptr;
    QRadioButton* m_systemButton = nullptr;
    QButtonGroup* m_themeGroup = nullptr;
    QCheckBox* m_autoUpdateCheck = nullptr;
    QLabel* m_assocStatus = nullptr;
    QPushButton* m_assocButton = nullptr;
    QSpinBox* m_itemSizeSpin = nullptr;
    QDoubleSpinBox* m_qualitySpin = nullptr;
    QComboBox* m_navModeCombo = nullptr;
    QCheckBox* m_arrowNavCheck = nullptr;
    QCheckBox* m_loadAllImagesCheck = nullptr;
    QCheckBox* m_preload3dCheck = nullptr;
    QCheckBox* m_smoothTextCheck = nullptr;
    QCheckBox* m_debugLogCheck = nullptr;
    QLineEdit* m_tmdbKeyEdit = nullptr;
    QSpinBox* m_undoDepthSpin = nullptr;
    QSpinBox* m_confirmSpin = nullptr;
    QCheckBox* m_folderScanCheck = nullptr;
    ZLlmClient* m_client = nullptr;
    ZLlmClientLocal* m_ownLocal = nullptr;

    QComboBox* m_providerCombo = nullptr;
    QGroupBox* m_anthropicGroup = nullptr;
    QLineEdit* m_anthropicKey = nullptr;
    QComboBox* m_anthropicModel = nullptr;
    QLabel* m_anthropicStatus = nullptr;
    QGroupBox* m_openAiGroup = nullptr;
    QLineEdit* m_openAiKey = nullptr;
    QComboBox* m_openAiModel = nullptr;
    QLabel* m_openAiStatus = nullptr;
    QGroupBox* m_openRouterGroup = nullptr;
    QLineEdit* m_openRouterKey = nullptr;
    QLineEdit* m_openRouterModel = nullptr;
    QLabel* m_openRouterStatus = nullptr;
    QGroupBox* m_localGroup = nullptr;
    QComboBox* m_localModelCombo = nullptr;
    QLabel* m_localStatus = nullptr;
    QPushButton* m_downloadButton = nullptr;
    QPushButton* m_startButton = nullptr;
    bool m_waitCursor = false;
    QFuture<bool> m_startFuture;
};
