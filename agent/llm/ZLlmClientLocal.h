#pragma once

#include "ZLlmClient.h"
#include "ZLlmModelSpec.h"

#include <QFuture>
#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QProcess;

// A model on the user's machine: a GGUF file served by llama.cpp's
// llama-server, a child process shared with the other local clients on the
// same port. The process is only touched on the GUI thread; start() may run
// on a pool thread and hands its process step to the GUI thread.
class ZLlmClientLocal : public ZLlmClient
{
public:
    // The port configuredPort() gives; the model path is read from the
    // settings at every start.
    ZLlmClientLocal();
    // This model file and port at every start.
    ZLlmClientLocal(const QString& modelPath, int port);
    ~ZLlmClientLocal() override;
    ZLlmClientLocal(const ZLlmClientLocal&) = delete;
    ZLlmClientLocal& operator=(const ZLlmClientLocal&) = delete;

    // ---- The catalogue and the model folder.
    static QList<ZLlmModelSpec> availableModels();
    static bool specForId(const QString& id, ZLlmModelSpec& spec);
    // <data folder>/models/ and <data folder>/llama-server/, created when missing.
    static QString modelDir();
    static QString serverBinDir();
    // The catalogue entry "agent/localModelId" names, else "agent/localModelPath".
    static QString configuredModelPath();
    // "agent/llamaServerPort" when it holds a port (1 to 65535), else
    // DefaultPort: another program may hold 8080 on the user's machine.
    static int configuredPort();
    static int contextSizeForPath(const QString& path);

    // Downloads the entry into the model folder through a side file that is
    // hashed as it streams and renamed onto the target only once its size and
    // digest (or, without a digest, its GGUF header) match. True when the
    // file is there afterwards; a target already at the entry's size is kept
    // without a request. `progress` gets received and total bytes (-1 while
    // unknown) and may be empty. On the thread that created the client.
    bool downloadModel(const ZLlmModelSpec& spec, const std::function<void(qint64, qint64)>& progress);

    // ---- The server.
    // Beside the program, "agent/llamaServerPath", below serverBinDir()
    // (symbolic links skipped), then PATH; empty when none.
    QString findLlamaServer() const;
    bool start();
    // start() on the global thread pool; the destructor waits for it.
    QFuture<bool> startAsync();
    // Stops the shared server; this client keeps its hold on the port.
    void stop();
    bool isRunning() const;
    bool isHealthy() const;
    // Probes /health once a second for timeoutMs / 1000 cycles.
    bool waitForReady(int timeoutMs);

    void setModelPath(const QString& path);
    QString modelPath() const;
    int port() const { return m_port; }
    // Test seam: the port to serve on, before the first start.
    void setPort(int port) { m_port = port; }
    QString serverUrl() const { return QStringLiteral("http://localhost:%1").arg(m_port); }

    // ---- The client interface.
    QString complete(const QString& system, const QJsonArray& messages, int maxTokens) override;
    bool isAvailable() const override;
    QString tierLabel() const override { return QStringLiteral("Local model"); }
    int tier() override { return 2; }
    QString lastError() const override { return m_lastError; }
    QString unavailableReason() const override;
    bool supportsAssistantPrefill() override { return true; }
    bool supportsResponseSchema() override { return true; }
    void setResponseSchema(const QJsonObject& schema) override { m_responseSchema = schema; }
    // What the server is started with for the model.
    int contextTokens() const override { return contextSizeForPath(modelPath()); }

    static constexpr int DefaultPort = 8080;
    static constexpr int ReadyTimeoutMs = 30000;
    static constexpr int RequestTimeoutMs = 60000;
    static constexpr int HealthTimeoutMs = 2000;
    static constexpr int DownloadStallMs = 60000;

private:
    bool serverStep(const QString& program);
    bool probe(QNetworkAccessManager* manager) const;
    bool verifyDownload(const ZLlmModelSpec& spec, const QString& partial, qint64 written, const QString& digest);

    mutable QMutex m_pathMutex;
    QString m_modelPath;
    int m_port = DefaultPort;
    bool m_rereadsModelPath = true;
    QJsonObject m_responseSchema;
    QString m_lastError;
    // Set on the GUI thread by the first process step, then fixed.
    QProcess* m_serverProcess = nullptr;
    std::shared_ptr<const std::atomic<int>> m_serverState;
    std::atomic<bool> m_holdsServer{false};
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::atomic<bool> m_shuttingDown{false};
    QFuture<bool> m_pendingStart;
};
