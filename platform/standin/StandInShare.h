#pragma once
// A share sheet of our own that shows what would be shared and lets the player copy or open it.
#include <functional>
#include <memory>
#include <string>

#include "engine/Engine.h"
#include "platform/Services.h"
#include "platform/Words.h"

namespace platform {

class ModalPanel;

// A modal panel drawn by the engine above every scene: the picture, the text and the link,
// with "Copy text", "Open picture" and "Close".
class StandInShareSheet : public ShareSheet {
public:
    StandInShareSheet(engine::Engine& e, NativeUI& ui, std::string font);
    ~StandInShareSheet() override;
    bool canShow(const std::string& service) const override { return service == "share"; }
    void offerExtra(Extra extra) override { extra_ = std::move(extra); }
    bool ownPanel() const override { return true; }
    void share(const std::string& message, const std::string& imagePath, const std::string& url,
               std::function<void(bool sent)> done) override;

    bool shown() const;
    void close();
    const Words* words = &englishWords();

protected:
    // The picture's button: the key of its label, and what it does with the picture; answers
    // the line to say and sets `sent` when the picture went somewhere.
    virtual std::string pictureLabel() const { return "Open picture"; }
    virtual std::string givePicture(const std::string& imagePath, const std::string& text, bool& sent);
    // The extra's action: the desktop leaves the file it made where it is.
    virtual std::string runExtra(const Extra& extra) { return extra.run(); }
    NativeUI& ui_;

private:
    engine::Engine& engine_;
    std::string font_;
    std::unique_ptr<ModalPanel> panel_;
    Extra extra_;
};

}  // namespace platform
