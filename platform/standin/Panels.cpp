#include "platform/standin/Panels.h"

#include <algorithm>

namespace platform {

std::vector<std::string> wrapText(engine::Engine& e, const std::string& font, double size, const std::string& text,
                                  double width) {
    std::vector<std::string> lines;
    std::string line, word;
    auto fits = [&](const std::string& s) {
        double w = 0, h = 0;
        if (auto* m = e.textMetrics()) m->measure(font, size, s, w, h);
        else w = 0.55 * size * static_cast<double>(s.size());
        return w <= width;
    };
    auto flushWord = [&] {
        if (word.empty()) return;
        std::string cand = line.empty() ? word : line + " " + word;
        if (!line.empty() && !fits(cand)) {
            lines.push_back(line);
            line = word;
        } else {
            line = cand;
        }
        word.clear();
        // A word wider than a whole line (Chinese and Japanese put no spaces between words)
        // breaks between its characters.
        while (!line.empty() && !fits(line)) {
            auto nextChar = [&](std::size_t i) {
                ++i;
                while (i < line.size() && (static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) ++i;
                return i;
            };
            std::size_t cut = nextChar(0);   // at least one character a line
            while (cut < line.size() && fits(line.substr(0, nextChar(cut)))) cut = nextChar(cut);
            if (cut >= line.size()) break;
            lines.push_back(line.substr(0, cut));
            line.erase(0, cut);
        }
    };
    for (char c : text) {
        if (c == ' ') flushWord();
        else if (c == '\n') {
            flushWord();
            lines.push_back(line);
            line.clear();
        } else word += c;
    }
    flushWord();
    if (!line.empty()) lines.push_back(line);
    return lines;
}


ModalPanel::ModalPanel(engine::Engine& e, std::string font, double w, double h, std::function<void()> onClose)
    : engine_(e), font_(std::move(font)), onClose_(std::move(onClose)) {
    const double W = e.contentW(), H = e.contentH();
    width = std::min(w, W - 16);
    height = std::min(h, H - 16);
    left = W / 2 - width / 2;
    top = H / 2 - height / 2;
    layer = engine::newGroup(e.topLayer());
    layer->modal = true;
    layer->name = "modalPanel";
    auto dim = engine::newRect(layer, W / 2, H / 2, W, H);
    dim->fill = {0, 0, 0};
    dim->alpha = 0.6;
    dim->name = "panelOutside";
    // One catcher for the whole screen, so the keyboard's controls are the buttons alone: a
    // tap on the panel does nothing, one outside closes.
    dim->onTap = [this](const engine::TapEvent& t) {
        if (t.x < left || t.x > left + width || t.y < top || t.y > top + height) close();
        return true;
    };
    auto panel = engine::newRect(layer, W / 2, H / 2, width, height);
    panel->fill = {0.13, 0.13, 0.15};
    panel->name = "panelBack";
    items = engine::newGroup(layer);
    keys_ = e.onKey([this](const engine::KeyEvent& k) {
        if (!open_) return false;
        if (k.name == "back" || k.name == "b") {
            if (k.phase == "down" && k.name == "back") close();
            return true;   // the screens below never see their back key while it is up
        }
        // Tab, arrows, Enter and Space move and press the panel's buttons, as on every screen;
        // nothing reaches the screens below while it is up.
        if (k.phase == "down" && !(onKey && onKey(k.name))) engine_.keyFocus().key(k.name);
        return true;
    });
}

ModalPanel::~ModalPanel() {
    onClose_ = nullptr;
    close();
}

void ModalPanel::close() {
    if (!open_) return;
    open_ = false;
    engine_.removeListener(keys_);
    if (layer) layer->removeSelf();
    auto done = std::move(onClose_);
    onClose_ = nullptr;
    if (done) done();
}

engine::Obj ModalPanel::text(const std::string& s, double x, double y, double size, engine::Color c, double anchorX,
                             double maxWidth) {
    auto t = engine_.newText(items, s, x, y, font_, size);
    t->anchorX = anchorX;
    t->fill = c;
    engine::fitText(t, engine_.textMetrics(), maxWidth);
    return t;
}

engine::Obj ModalPanel::rect(double x, double y, double w, double h, engine::Color c) {
    auto r = engine::newRect(items, x, y, w, h);
    r->fill = c;
    return r;
}

engine::Obj ModalPanel::button(const std::string& label, double cx, double cy, double w, std::function<void()> action,
                               const std::string& name) {
    auto b = rect(cx, cy, w, 34, {0.27, 0.27, 0.31});
    b->name = name.empty() ? label : name;
    b->onTap = [this, action = std::move(action)](const engine::TapEvent&) {
        if (open_ && action) action();
        return true;
    };
    text(label, cx, cy, 14, {1, 1, 1}, 0.5, w - 10)->name = b->name + "Label";
    return b;
}

}  // namespace platform
