#pragma once

// The preferences tests' world: a window whose board the dialog acts on, an
// in-memory credential store, a fake file association, every log line kept.
#include "tst_window_fixtures.h"

#include "ZColorSchemeSource.h"
#include "ZCredentialStore.h"
#include "ZFileAssociations.h"
#include "ZLogging.h"
#include "ZPreferencesDialog.h"
#include "ZTestHooks.h"
#include "ZTestKeyring.h"
#include "ZTheme.h"

#include "ZTestLog.h"
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

namespace PrefsFixture {

class FakeAssoc : public ZFileAssocBackend
{
public:
    QString currentEnvHandlerPath() override { return registered ? QStringLiteral("/usr/bin/zelmor") : QString(); }
    bool isEnvHandlerRunningBundle() override { return registered; }
    bool registerEnvToRunningBundle() override
    {
        ++registrations;
        registered = true;
        return true;
    }
    bool registered = false;
    int registrations = 0;
};

// Every message of every category while it lives.
using AllLog = ZTest::LogCapture;

template <class T> T* withText(QWidget* root, const QString& text)
{
    const QList<T*> all = root->findChildren<T*>();
    for (T* widget : all) {
        if (widget->text() == text)
            return widget;
    }
    return nullptr;
}

inline QGroupBox* group(QWidget* root, const QString& title)
{
    const QList<QGroupBox*> all = root->findChildren<QGroupBox*>();
    for (QGroupBox* box : all) {
        if (box->title() == title)
            return box;
    }
    return nullptr;
}

// The field of the form row labelled `label` inside `root`.
template <class T> T* field(QWidget* root, const QString& label)
{
    const QList<QLabel*> labels = root->findChildren<QLabel*>();
    for (QLabel* candidate : labels) {
        if (candidate->text() == label && candidate->buddy())
            return qobject_cast<T*>(candidate->buddy());
    }
    return nullptr;
}

inline QString settingsFileText()
{
    QSettings settings;
    settings.sync();
    return QString::fromUtf8(ZTest::readAll(settings.fileName()));
}

class PreferencesTest : public WindowFixture::WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        keyring = std::make_unique<ZTest::MemoryKeyring>();
        store = keyring->store();
        auto fake = std::make_unique<FakeAssoc>();
        assoc = fake.get();
        ZFileAssociations::setBackend(std::move(fake));
        ZTestHooks::resetTheme(new ZFakeColorScheme(ZColorScheme::Light));
        window = newWindow();
    }
    void TearDown() override
    {
        ZFileAssociations::setBackend(nullptr);
        keyring.reset();
        ZLogger::setLevel(QStringLiteral("normal"));
        WindowTest::TearDown();
    }

    std::unique_ptr<ZPreferencesDialog> dialog()
    {
        return std::make_unique<ZPreferencesDialog>(window->board(), nullptr, window);
    }

    std::unique_ptr<ZTest::MemoryKeyring> keyring;
    ZMemoryCredentialStore* store = nullptr;
    FakeAssoc* assoc = nullptr;
    ZWindow* window = nullptr;
};

} // namespace PrefsFixture
