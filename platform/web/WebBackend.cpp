// The browser's side of the platform: the page tells the device, the data root lives in the
// browser's storage (IndexedDB, mounted by the page before the game starts), HTTP goes
// through the browser's fetch, and mail links and the clipboard are the browser's.
#include <emscripten/emscripten.h>
#include <sys/stat.h>

#include "platform/Backend.h"
#include "platform/FolderFiles.h"
#include "platform/Url.h"
#include "platform/sdl/SdlSystem.h"
#include "platform/sdl/SdlUI.h"
#include "platform/standin/StandInShare.h"
#include "platform/web/WebAddress.h"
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

// The page fetches a rare file (the CJK font) only when a text first needs it, without holding
// the game up; the game hears when it is in (quillop_files_arrived).
EM_JS(void, pageFetchLater, (const char* path), {
    if (Module.quillopFetchLater) Module.quillopFetchLater(UTF8ToString(path));
});

// A web page in a new tab (with noopener the browser does not say whether it opened one).
EM_JS(int, openWebPage, (const char* url), {
    try {
        window.open(UTF8ToString(url), '_blank', 'noopener');
        return 1;
    } catch (e) {
        return 0;
    }
});

// True while the browser holds the game's sound back (no touch, click or key yet).
// Held back until the page has made the sound's context, at the player's first touch, and the
// browser lets it run.
EM_JS(int, audioHeldBack, (), {
    var ctx = Module.SDL2 && Module.SDL2.audioContext;
    return !ctx || ctx.state !== 'running' ? 1 : 0;
});

// Whether the browser's share sheet takes a picture file.
EM_JS(int, canSharePictures, (), {
    try {
        var f = new File([new Uint8Array(8)], 'quillop.png', { type: 'image/png' });
        return navigator.canShare && navigator.share && navigator.canShare({ files: [f] }) ? 1 : 0;
    } catch (e) {
        return 0;
    }
});

// A file of the game's folder saved by the browser as a download under `name`; 1 when started.
EM_JS(int, downloadFile, (const char* path, const char* name, const char* type), {
    try {
        var data = FS.readFile(UTF8ToString(path));
        var url = URL.createObjectURL(new Blob([data], { type: UTF8ToString(type) }));
        var a = document.createElement('a');
        a.href = url;
        a.download = UTF8ToString(name);
        a.rel = 'noopener';
        document.body.appendChild(a);
        a.click();
        a.remove();
        setTimeout(function() { URL.revokeObjectURL(url); }, 60000);
        console.log('quillop: download ' + UTF8ToString(name));
        return 1;
    } catch (e) {
        console.error('quillop: cannot download ' + UTF8ToString(path) + ': ' + e.message);
        return 0;
    }
});

// The picture through the browser's share sheet with the text: 1 when the sheet opened, 0
// when it could not (the panel then offers a download instead).
EM_JS(int, sharePictureFile, (const char* path, const char* text), {
    try {
        var file = new File([FS.readFile(UTF8ToString(path))], 'quillop-score.png', { type: 'image/png' });
        var words = UTF8ToString(text);
        navigator.share({ files: [file], text: words }).then(function() {
            console.log('quillop: shared the picture');
        }, function(e) {
            console.log('quillop: the share sheet closed: ' + e.name);
        });
        return 1;
    } catch (e) {
        console.error('quillop: cannot share the picture: ' + e.message);
        return 0;
    }
});

class WebUI final : public SdlUI {
public:
    using SdlUI::SdlUI;
    void setClipboard(const std::string& text) override { copyToClipboard(text.c_str()); }
    // The browser opens web addresses only: an app's own (fb://, market://) becomes its web
    // page, or fails so that the game takes the web address it has beside it.
    bool openURL(const std::string& url) override {
        const std::string web = webAddressFor(url);
        openedURLs.push_back(web.empty() ? url : web);
        if (web.empty() || offline) return false;
        if (headless) return true;
        return openWebPage(web.c_str()) != 0;
    }
    bool showMailForm(const std::string& to, const std::string& subject, const std::string& body) override {
        if (headless) return SdlUI::showMailForm(to, subject, body);
        const std::string url = "mailto:" + urlEncode(to, "@") + "?subject=" + urlEncode(subject) + "&body=" + urlEncode(body);
        openedURLs.push_back(url);
        return openMailLink(url.c_str()) != 0;
    }
};

class WebFiles final : public FolderFiles {
public:
    using FolderFiles::FolderFiles;
    bool writeAtomic(Folder f, const std::string& name, const std::string& content) override {
        return persisted(FolderFiles::writeAtomic(f, name, content));
    }
    bool rename(Folder f, const std::string& from, const std::string& to) override {
        return persisted(FolderFiles::rename(f, from, to));
    }
    bool remove(Folder f, const std::string& name) override { return persisted(FolderFiles::remove(f, name)); }
    bool append(Folder f, const std::string& name, const std::string& text) override {
        return persisted(FolderFiles::append(f, name, text));
    }
    bool writeAtomicAt(const std::string& path, const std::string& content) override {
        return persisted(FolderFiles::writeAtomicAt(path, content));
    }

private:
    static bool persisted(bool changed) {
        if (changed) persistDataRoot();
        return changed;
    }
};

// The share panel in the browser: the picture goes to the browser's share sheet where it takes
// files, else it is downloaded; a saved replay is downloaded too.
class WebShareSheet final : public StandInShareSheet {
public:
    using StandInShareSheet::StandInShareSheet;

protected:
    std::string pictureLabel() const override { return canSharePictures() ? "Share picture" : "Download picture"; }
    std::string givePicture(const std::string& imagePath, const std::string& text, bool& sent) override {
        if (canSharePictures() && sharePictureFile(imagePath.c_str(), text.c_str())) {
            sent = true;
            return (*words)("The share sheet is open");
        }
        sent = downloadFile(imagePath.c_str(), "quillop-score.png", "image/png") != 0;
        if (!sent) return (*words)("The picture could not be shared");
        return fill((*words)("Downloaded: {name}"), {{"name", "quillop-score.png"}});
    }
    std::string runExtra(const Extra& extra) override {
        // A file run() made anew (a new one replaces the old under the same name) is downloaded.
        struct stat before{};
        const bool had = !extra.file.empty() && ::stat(extra.file.c_str(), &before) == 0;
        std::string line = extra.run();
        struct stat after{};
        if (extra.file.empty() || ::stat(extra.file.c_str(), &after) != 0) return line;
        if (had && after.st_ino == before.st_ino && after.st_mtime == before.st_mtime && after.st_size == before.st_size)
            return line;
        const std::string name = extra.file.substr(extra.file.find_last_of('/') + 1);
        if (!downloadFile(extra.file.c_str(), name.c_str(), "application/octet-stream")) return line;
        return fill((*words)("Downloaded: {name}"), {{"name", name}});
    }
};

}  // namespace

void chooseVideoDriver() {}

std::unique_ptr<SdlSystem> makeSystem() {
    auto s = std::make_unique<SdlSystem>();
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

std::unique_ptr<FolderFiles> makeFiles(const std::string& root) { return std::make_unique<WebFiles>(root); }

std::function<bool(const std::string&)> missingAssetFetcher() {
    return [](const std::string& path) {
        pageFetchLater(path.c_str());
        return false;   // not yet: the texts are drawn again when it is in
    };
}

bool soundsInOneFormat() { return true; }

std::function<bool()> soundHeldBack() {
    return [] { return audioHeldBack() != 0; };
}

// Making the sound's context is one of the longest steps of a start (half a second on a slow
// phone), and before the first touch the browser would not let it play: it is made at that
// touch, and the device opened after it.
bool soundOpensWhenLetOut() { return true; }

std::unique_ptr<StandInShareSheet> makeShareSheet(engine::Engine& e, NativeUI& ui, const std::string& font) {
    return std::make_unique<WebShareSheet>(e, ui, font);
}

std::unique_ptr<SdlUI> makeUI(engine::Engine& e, const std::string& font) {
    return std::make_unique<WebUI>(e, font);
}

EM_JS(char*, locationOrigin, (), {
    var o = (typeof location !== 'undefined' && /^https?:/.test(location.protocol)) ? location.origin : "";
    return stringToNewUTF8(o);
});

std::string pageOrigin() {
    char* o = locationOrigin();
    std::string s = o ? o : "";
    free(o);
    return s;
}

std::unique_ptr<Http> makeNetworkHttp() {
    auto http = std::make_unique<WebHttp>();
    http->onFileReplaced = [] { persistDataRoot(); };
    return http;
}

}  // namespace platform
