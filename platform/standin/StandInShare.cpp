/*
 * Lays out a modal share panel and reports through one callback whether anything was handed on.
 * share() sizes the panel from its wrapped text, then places its items from top to bottom. The
 * buttons and the panel's callback hold the same `sent` flag, so a successful copy or picture
 * hand-over is what `done` receives. An extra has to be offered before share(), which uses it up.
 */
#include "platform/standin/StandInShare.h"

#include <cstdio>
#include <filesystem>

#include "platform/Url.h"
#include "platform/standin/Panels.h"

namespace platform {

StandInShareSheet::StandInShareSheet(engine::Engine& e, NativeUI& ui, std::string font)
    : ui_(ui), engine_(e), font_(std::move(font)) {}

// Defaulted here, where ModalPanel is complete: the header only declares it, and unique_ptr needs
// the full type to delete it.
StandInShareSheet::~StandInShareSheet() = default;

// A closed panel stays in panel_ until the next share(), so the pointer alone does not tell.
bool StandInShareSheet::shown() const { return panel_ && panel_->isOpen(); }

void StandInShareSheet::close() {
    if (panel_) panel_->close();
}

std::string StandInShareSheet::givePicture(const std::string& imagePath, const std::string& text, bool& sent) {
    (void)text;
    sent = ui_.openURL("file://" + urlEncode(imagePath, "/"));
    return (*words)(sent ? "Opened" : "The picture could not be opened");
}

void StandInShareSheet::share(const std::string& message, const std::string& imagePath, const std::string& url,
                              std::function<void(bool)> done) {
    auto sent = std::make_shared<bool>(false);
    const double textSize = 13;
    const double W = engine_.contentW();
    const double pw = std::min(300.0, W - 16);
    auto lines = wrapText(engine_, font_, textSize, message, pw - 24);
    const double picW = pw - 24, picH = picW / 2;
    // Offered for this share only.
    Extra extra = std::move(extra_);
    // A moved-from Extra may still hold values; the reset keeps it out of the next share.
    extra_ = {};
    const bool withExtra = !extra.label.empty() && extra.run;
    // Must match the steps of y below. With pw 300, two lines and no extra: 44 + 138 + 16 + 36 +
    // 24 + 50 + 50 = 358; the buttons sit at 280, Close at 326 and the note at 348.
    const double h = 44 + picH + 16 + 18.0 * static_cast<double>(lines.size()) + 24 + 50 + 50 + (withExtra ? 46 : 0);
    panel_ = std::make_unique<ModalPanel>(engine_, font_, pw, h, [done = std::move(done), sent] {
        if (done) done(*sent);
    });
    ModalPanel& p = *panel_;
    p.layer->name = "sharePanel";
    const double cx = p.left + p.width / 2;
    const Words& w = *words;
    p.text(w("Share"), cx, p.top + 22, 18, {1, 1, 1}, 0.5, p.width - 20)->name = "shareTitle";
    double y = p.top + 44 + picH / 2;
    std::error_code ec;
    // With the error code, a path that cannot be examined counts as no picture instead of
    // throwing.
    const bool picture = !imagePath.empty() && std::filesystem::is_regular_file(imagePath, ec);
    if (picture) {
        auto img = engine::newImage(p.items, imagePath, picW, picH);
        img->x = cx;
        img->y = y;
        img->name = "sharePicture";
    } else {
        p.rect(cx, y, picW, picH, {0.2, 0.2, 0.23});
        p.text(w("The picture could not be found"), cx, y, 13, {0.85, 0.6, 0.6}, 0.5, picW - 10)->name =
            "shareNoPicture";
    }
    y += picH / 2 + 16;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        p.text(lines[i], cx, y + 18.0 * static_cast<double>(i), textSize, {1, 1, 1})->name =
            "shareText" + std::to_string(i + 1);
    }
    y += 18.0 * static_cast<double>(lines.size()) + 6;
    p.text(url, cx, y, 12, {0.45, 0.7, 1})->name = "shareLink";
    y += 40;
    const std::string text = url.empty() ? message : message + " " + url;
    auto note = p.text("", cx, p.top + p.height - 10, 10, {0.6, 0.6, 0.63});
    note->name = "shareNote";
    auto say = [this, note, width = p.width - 20](const std::string& s) {
        // Back to full size first, so a long line's fitting does not shrink the next one.
        note->fontSize = 10;
        engine::setText(note, engine_.textMetrics(), s);
        engine::fitText(note, engine_.textMetrics(), width);
    };
    p.button(w("Copy text"), p.left + p.width / 4 + 4, y, p.width / 2 - 20, [this, text, sent, say] {
        ui_.setClipboard(text);
        *sent = true;
        say((*words)("Copied to the clipboard"));
    }, "shareCopy");
    if (picture) {
        p.button(w(pictureLabel()), p.left + 3 * p.width / 4 - 4, y, p.width / 2 - 20, [this, imagePath, text, sent, say] {
            // A local result, because givePicture() overwrites its flag: a failed try must not
            // undo an earlier success.
            bool given = false;
            say(givePicture(imagePath, text, given));
            *sent = *sent || given;
        }, "shareOpen");
    }
    if (withExtra) {
        // Moves Close down too, using the 46 added to h.
        y += 46;
        p.button(extra.label, cx, y, p.width - 32, [this, say, extra] { say(runExtra(extra)); }, "shareExtra");
    }
    p.button(w("Close"), cx, y + 46, 130, [this] { close(); }, "shareClose");
}

}  // namespace platform
