// The browser's side of the platform: the page tells the device, the data root lives in the
// browser's storage (IndexedDB, mounted by the page before the game starts), HTTP goes
// through the browser's fetch, and mail links and the clipboard are the browser's.
#include <emscripten/emscripten.h>

#include "platform/Backend.h"
#include "platform/desktop/DesktopFiles.h"
#include "platform/Url.h"
#include "platform/desktop/DesktopServices.h"
#include "platform/web/WebHttp.h"

namespace platform {

namespace {

// Asks the page to write the data root through to the browser's storage (it queues the
// write when one is still running, so the last change always lands).
EM_JS(void, persistDataRoot, (), {
    if (Module.quillopPersist) Module.quillopPersist();
});

EM_JS(int, userAgentIsAndroid, (), { return /Android/i.test(navigator.userAgent) ? 1 : 0; });

// "13" from "... Android 13; ..."; empty when the agent names no version.
EM_JS(char*, userAgentAndroidVersion, (), {
    var m = /Android[ ]+([0-9.]+)/i.exec(navigator.userAgent);
    return stringToNewUTF8(m ? m[1] : "");
});

// A mail link opens the browser's mail handler; there is no asking first whether one exists.
EM_JS(int, openMailLink, (const char* url), {
    try {
        var a = document.createElement('a');
        a.href = UTF8ToString(url);
        a.rel = 'noopener';
        document.body.appendChild(a);
        a.click();
        a.remove();
        return 1;
    } catch (e) {
        return 0;
    }
});

// The asynchronous clipboard where the page may use it, else a selected text and "copy".
EM_JS(void, copyToClipboard, (const char* text), {
    var s = UTF8ToString(text);
    var fallback = function() {
        var t = document.createElement('textarea');
        t.value = s;
        t.setAttribute('readonly', '');
        t.style.position = 'fixed';
        t.style.opacity = '0';
        document.body.appendChild(t);
        t.select();
        try { document.execCommand('copy'); } catch (e) { /* nothing more to try */ }
        t.remove();
    };
    if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(s).catch(fallback);
    else fallback();
});

// The page fetches a rare file (the CJK font) only when a text first needs it; it answers at
// once, from the service worker's cache or the network.
EM_JS(int, pageFetchNow, (const char* path), {
    return Module.quillopFetchNow ? Module.quillopFetchNow(UTF8ToString(path)) : 0;
});

class WebUI final : public DesktopUI {
public:
    using DesktopUI::DesktopUI;
    void setClipboard(const std::string& text) override { copyToClipboard(text.c_str()); }
    bool showMailForm(const std::string& to, const std::string& subject, const std::string& body) override {
        if (headless) return DesktopUI::showMailForm(to, subject, body);
        const std::string url = "mailto:" + urlEncode(to, "@") + "?subject=" + urlEncode(subject) + "&body=" + urlEncode(body);
        openedURLs.push_back(url);
        return openMailLink(url.c_str()) != 0;
    }
};

class WebFiles final : public DesktopFiles {
public:
    using DesktopFiles::DesktopFiles;
    bool writeAtomic(Folder f, const std::string& name, const std::string& content) override {
        return persisted(DesktopFiles::writeAtomic(f, name, content));
    }
    bool rename(Folder f, const std::string& from, const std::string& to) override {
        return persisted(DesktopFiles::rename(f, from, to));
    }
    bool remove(Folder f, const std::string& name) override { return persisted(DesktopFiles::remove(f, name)); }
    bool append(Folder f, const std::string& name, const std::string& text) override {
        return persisted(DesktopFiles::append(f, name, text));
    }
    bool writeAtomicAt(const std::string& path, const std::string& content) override {
        return persisted(DesktopFiles::writeAtomicAt(path, content));
    }

private:
    static bool persisted(bool changed) {
        if (changed) persistDataRoot();
        return changed;
    }
};

}  // namespace

std::unique_ptr<DesktopSystem> makeSystem() {
    auto s = std::make_unique<DesktopSystem>();
    // The locale is the browser's language already (SDL reads navigator.languages).
    if (userAgentIsAndroid()) {
        s->modelName = "Android";
        s->platform = "Android";
        char* v = userAgentAndroidVersion();
        s->version = v;
        free(v);
    } else {
        s->modelName = "Web Browser";
        s->platform = "Web";
        s->version = "";
    }
    return s;
}

std::unique_ptr<DesktopFiles> makeFiles(const std::string& root) { return std::make_unique<WebFiles>(root); }

std::function<bool(const std::string&)> missingAssetFetcher() {
    return [](const std::string& path) { return pageFetchNow(path.c_str()) != 0; };
}

bool soundsInOneFormat() { return true; }

std::unique_ptr<DesktopUI> makeUI(engine::Engine& e, const std::string& font) {
    return std::make_unique<WebUI>(e, font);
}

std::unique_ptr<Http> makeNetworkHttp() {
    auto http = std::make_unique<WebHttp>();
    http->onFileReplaced = [] { persistDataRoot(); };
    return http;
}

}  // namespace platform
