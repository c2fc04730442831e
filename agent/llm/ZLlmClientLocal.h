#pragma once

#include "ZLlmClient.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <functional>

// One downloadable model of the catalogue.
struct ZLlmModelSpec
{
    QString id; // stored in "agent/localModelId"
    QString label; // shown in the model choice
    QString fileName; // the model file inside modelDir()
    QString url;
    QString sha256; // lower-case hex; empty when not known
};

// A model served by llama.cpp's server on 127.0.0.1. Clients on one port
// share one server process; the last one to let go of it stops it.
class ZLlmClientLocal : public ZLlmClientOpenAi
{
public:
    ZLlmClientLocal();
    ~ZLlmClientLocal() override;
    ZLlmClientLocal(const ZLlmClientLocal&) = delete;
    ZLlmClientLocal& operator=(const ZLlmClientLocal&) = delete;

    static QList<ZLlmModelSpec> availableModels();
    // Test seam: replaces the catalogue (an empty list restores it).
    static void setCatalogueForTests(const QList<ZLlmModelSpec>& models);
    // <data folder>/models/ and <data folder>/llama-server/, created when missing.
    static QString modelDir();
    static QString serverBinDir();
    // The model file the settings name; empty when none.
    static QString configuredModelPath();

    // Downloads the entry's model into modelDir (nothing when present);
    // `progress` gets received and total bytes. A checksum in the entry is
    // checked; a mismatch removes the file.
    bool downloadModel(const ZLlmModelSpec& spec, const std::function<void(qint64, qint64)>& progress);

    // The server program: beside the application, "agent/llamaServerPath",
    // serverBinDir, then PATH; empty when none.
    QString findLlamaServer() const;

    void setModelPath(const QString& path) { m_modelPath = path; }
    QString modelPath() const { return m_modelPath; }
    int port() const { return m_port; }
    // Test seam: the port to serve on (8080 otherwise).
    void setPort(int port);

    // Finds the program, starts or shares the server and waits until it
    // answers /health, on the global thread pool; true when ready.
    QFuture<bool> startAsync();
    // Stops the shared server on this client's port when this client holds it.
    void stop();
    bool isRunning() const;

    // How long start waits for the server to become ready (scaled by ZTestHooks).
    static constexpr int ReadyTimeoutMs = 30000;

private:
    bool start();
    void release();

    QString m_modelPath;
    bool m_holdsServer = false;
    QFuture<bool> m_start;
};
