#pragma once
// The pieces of the stand-in screens (the game network's lists, the share panel):
// a modal panel drawn by the engine above every scene that closes with its button, a tap
// outside it and Escape, and takes the keyboard while it is up.
#include <functional>
#include <string>
#include <vector>

#include "engine/Engine.h"

namespace platform {

// Splits a text into lines no wider than `width` at `size`.
std::vector<std::string> wrapText(engine::Engine& e, const std::string& font, double size, const std::string& text,
                                  double width);


class ModalPanel {
public:
    // A panel of w x h content units in the middle of the screen; onClose runs once, when
    // it closes.
    ModalPanel(engine::Engine& e, std::string font, double w, double h, std::function<void()> onClose);
    ~ModalPanel();
    ModalPanel(const ModalPanel&) = delete;
    ModalPanel& operator=(const ModalPanel&) = delete;

    bool isOpen() const { return open_; }
    void close();

    // maxWidth: when given, the text shrinks until it fits.
    engine::Obj text(const std::string& s, double x, double y, double size, engine::Color c, double anchorX = 0.5,
                     double maxWidth = 0);
    engine::Obj rect(double x, double y, double w, double h, engine::Color c);
    engine::Obj button(const std::string& label, double cx, double cy, double w, std::function<void()> action,
                       const std::string& name = "");

    // Keys other than Escape (which closes): answer true when used.
    std::function<bool(const std::string& key)> onKey;

    double left = 0, top = 0, width = 0, height = 0;
    engine::Obj layer;   // everything of the panel; `items` is cleared and refilled by pages
    engine::Obj items;

private:
    engine::Engine& engine_;
    std::string font_;
    std::function<void()> onClose_;
    engine::ListenerId keys_ = 0;
    bool open_ = true;
};

}  // namespace platform
