#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// The one table of outside services the program talks to or recognises in
// addresses: host names by key, and the whole addresses of the update index,
// the fallback installer, the llama.cpp server archive and the language-model
// providers with their overrides in the settings (tests point those at a
// server on 127.0.0.1; outside loopback an override must be https, otherwise
// the built-in address is used). Widget-free; any thread (the table is
// guarded). Tests point a key at a local fake server through ZTestHooks.
class ZServiceHosts
{
public:
    // The video site's main host and its short-link host.
    static constexpr const char* VideoSite = "videoSite";
    static constexpr const char* VideoSiteShort = "videoSiteShort";
    // Whole prefixes (scheme and host, no trailing slash): the video site's
    // embed player and its player API script, and the loopback origin the
    // embedding page is loaded under. Tests serve the player from 127.0.0.1.
    static constexpr const char* VideoSiteEmbed = "videoSiteEmbed";
    static constexpr const char* LoopbackOrigin = "loopbackOrigin";
    // Whole prefixes (scheme and host, no trailing slash) of the metadata
    // services the look-ups ask; tests point them at 127.0.0.1.
    static constexpr const char* Wikipedia = "wikipedia";
    static constexpr const char* WikipediaRest = "wikipediaRest";
    static constexpr const char* Wikidata = "wikidata";
    static constexpr const char* OpenLibrary = "openLibrary";
    static constexpr const char* OpenLibraryCovers = "openLibraryCovers";
    static constexpr const char* TmdbApi = "tmdbApi";
    static constexpr const char* TmdbWeb = "tmdbWeb";
    static constexpr const char* TmdbImages = "tmdbImages";
    static constexpr const char* Itunes = "itunes";
    static constexpr const char* Deezer = "deezer";
    static constexpr const char* Tvmaze = "tvmaze";
    static constexpr const char* MusicBrainz = "musicBrainz";
    static constexpr const char* CoverArtArchive = "coverArtArchive";
    static constexpr const char* Steam = "steam";
    static constexpr const char* SteamImages = "steamImages";
    static constexpr const char* FandomHub = "fandomHub";
    // The suffix of every fan wiki's host ("<wiki>.fandom.com"); tests set
    // a whole prefix with "%1" where the wiki's name goes.
    static constexpr const char* FandomWiki = "fandomWiki";
    static constexpr const char* Oembed = "oembed";
    // Bare domains recognised in item links, and the video site's still
    // image host (host[:port], no scheme).
    static constexpr const char* WikipediaDomain = "wikipediaDomain";
    static constexpr const char* VideoSiteImages = "videoSiteImages";
    static constexpr const char* FaviconService = "faviconService";

    // The host stored under `key`; empty for a key the table does not hold.
    static QString host(const QString& key);

    // The two address prefixes of a single video on the video site: its
    // watch address and its short-link address, both https. Compared
    // case-sensitively by the callers.
    static QString videoSiteWatchPrefix();
    static QString videoSiteShortPrefix();
    static QStringList videoSitePrefixes();

    // ---- Whole addresses with settings overrides.

    static constexpr const char* IndexUrl = "https://updates.zelmor.app/linux/Updates.xml";
    static constexpr const char* InstallerUrl = "https://download.zelmor.app/zelmor_setup_linux.tar.gz";
    // llama.cpp release b9073, the Ubuntu x64 build of the server.
    static constexpr const char* LlamaServerArchiveUrl
        = "https://github.com/ggml-org/llama.cpp/releases/download/b9073/llama-b9073-bin-ubuntu-x64.zip";
    // The SHA-256 of that archive; empty because it could not be looked up
    // when this was written. With it empty only an https address on the
    // archive host is fetched.
    static constexpr const char* LlamaServerArchiveSha256 = "";

    // The maker's web pages the About box and the Help menu open.
    static constexpr const char* HomePageUrl = "https://zelmor.app/";
    static constexpr const char* PrivacyPolicyUrl = "https://zelmor.app/privacy/";
    static constexpr const char* DocumentationUrl = "https://zelmor.app/docs/";

    static constexpr const char* AnthropicEndpoint = "https://api.anthropic.com/v1/messages";
    static constexpr const char* OpenAiEndpoint = "https://api.openai.com/v1";
    static constexpr const char* OpenRouterEndpoint = "https://openrouter.ai/api/v1";

    static constexpr const char* IndexUrlKey = "updates/indexUrl";
    static constexpr const char* InstallerUrlKey = "updates/installerUrl";
    static constexpr const char* LlamaServerArchiveUrlKey = "agent/llamaServerArchiveUrl";
    static constexpr const char* LlamaServerArchiveSha256Key = "agent/llamaServerArchiveSha256";
    static constexpr const char* AnthropicEndpointKey = "agent/anthropicEndpoint";
    static constexpr const char* OpenAiEndpointKey = "agent/openai/endpoint";
    static constexpr const char* OpenRouterEndpointKey = "agent/openrouter/endpoint";

    // The address in effect: the override under `key` when it is acceptable,
    // else `builtIn`.
    static QUrl effective(const char* key, const char* builtIn);
    static QUrl indexUrl() { return effective(IndexUrlKey, IndexUrl); }
    static QUrl installerUrl() { return effective(InstallerUrlKey, InstallerUrl); }
    static QUrl llamaServerArchiveUrl() { return effective(LlamaServerArchiveUrlKey, LlamaServerArchiveUrl); }
    // Lower-case hex; the setting when present, else the built-in value.
    static QString llamaServerArchiveSha256();

    // https with a host, or http/https on a loopback address.
    static bool isAcceptable(const QUrl& url);
    static bool isLoopback(const QUrl& url);
};
