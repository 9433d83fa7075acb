/*
 * Plays rewarded videos without a real network: a card covers the screen while a bar fills, and
 * two front ends load, show and report through timed callbacks. Each front end borrows a card by
 * reference and will not open it while it is up. A load has to finish before a show can put a
 * video on screen, and that show uses the video up. After the card closes the kit waits for
 * another requestRewarded, while the ad service starts its next load by itself.
 */
#include "platform/standin/StandInAds.h"

#include "platform/standin/Panels.h"

#include <utility>

namespace platform {

// ---------------------------------------------------------------- the card

VideoCard::VideoCard(engine::Engine& e, std::string font) : engine_(e), font_(std::move(font)) {}

// Takes the card off the screen without running onClosed_, unlike close().
VideoCard::~VideoCard() {
    if (layer_) layer_->removeSelf();
}

void VideoCard::open(const std::string& network, std::function<void()> onEnded, std::function<void()> onClosed) {
    // An open while the card is up is dropped whole, so neither of its callbacks will run.
    if (layer_) return;
    const double W = engine_.contentW(), H = engine_.contentH();
    scope_ = std::make_unique<engine::Scope>(engine_);
    onClosed_ = std::move(onClosed);
    closable_ = false;
    layer_ = engine::newGroup(engine_.topLayer());
    layer_->modal = true;
    layer_->name = "videoCard";
    auto bg = engine::newRect(layer_, W / 2, H / 2, W, H);
    bg->fill = {0.07, 0.08, 0.12};
    // Swallows every tap that misses the close button, so nothing under the card reacts.
    bg->onTap = [](const engine::TapEvent&) { return true; };

    auto title = engine_.newText(layer_, network, W / 2, H * 0.36, font_, 34);
    title->name = "videoNetwork";
    auto sub = engine_.newText(layer_, (*words)("rewarded video"), W / 2, H * 0.36 + 32, font_, 15);
    sub->fill = {0.6, 0.63, 0.7};
    sub->name = "videoKind";
    engine::fitText(title, engine_.textMetrics(), W - 20);
    engine::fitText(sub, engine_.textMetrics(), W - 20);

    const double barW = W - 80, barY = H * 0.52;
    auto track = engine::newRect(layer_, W / 2, barY, barW, 8);
    track->fill = {0.22, 0.24, 0.3};
    // Anchored at its left edge and scaled from 0 to 1, so it grows to the right: with W = 320 the
    // bar is 240 wide and runs from x = 40 to 280.
    auto bar = engine::newRect(layer_, W / 2 - barW / 2, barY, barW, 8);
    bar->anchorX = 0;
    bar->xScale = 0;
    bar->fill = {0.35, 0.85, 0.55};
    bar->name = "videoProgress";

    auto closeBu = engine::newRect(layer_, W / 2, H * 0.68, 150, 46);
    closeBu->fill = {0.95, 0.95, 0.95};
    closeBu->name = "videoClose";
    closeBu->visible = false;
    auto closeTxt = engine_.newText(layer_, words->upper("Close"), W / 2, H * 0.68, font_, 20);
    closeTxt->fill = {0.07, 0.08, 0.12};
    closeTxt->name = "videoCloseTxt";
    engine::fitText(closeTxt, engine_.textMetrics(), 150 - 12);
    closeTxt->visible = false;

    scope_->tween(bar, {.xScale = 1.0,
                        .time = kPlayMs,
                        .onComplete = [this, closeBu, closeTxt, onEnded = std::move(onEnded)] {
                            // Set before onEnded runs, so a callback that asks closable() already
                            // gets true. The button receives its tap handler here too, and has no
                            // action before the bar is full.
                            closable_ = true;
                            closeBu->visible = closeTxt->visible = true;
                            closeBu->onTap = [this](const engine::TapEvent&) {
                                close();
                                return true;
                            };
                            if (onEnded) onEnded();
                        }});
    // The card owns the keyboard while it is up: the back key closes it once it may close,
    // and the keys that move and press a focus work on its button as on every screen.
    scope_->onTopKey([this](const engine::KeyEvent& k) {
        if (k.phase != "down") return true;
        if (k.name == "back") {
            if (closable_) close();
        } else {
            engine_.keyFocus().key(k.name);
        }
        return true;
    });
}

// Does not look at closable_, so onClosed_ can run before the bar has filled.
void VideoCard::closeNow() { close(); }

void VideoCard::close() {
    if (!layer_) return;
    layer_->removeSelf();
    layer_.reset();
    closable_ = false;
    scope_.reset();
    // The callback runs last, from a local copy, with the card's state already cleared. It may
    // therefore open the card again: with layer_ still set open() would return at once, and
    // clearing onClosed_ afterwards would wipe the new callback.
    auto done = std::move(onClosed_);
    onClosed_ = nullptr;
    if (done) done();
}

// ---------------------------------------------------------------- the kit

StandInKit::StandInKit(engine::Engine& e, VideoCard& card, std::string name)
    : engine_(e), card_(card), name_(std::move(name)), scope_(e) {}

void StandInKit::report(KitReport r) {
    // A real kit calls back later, never from inside the call that caused the report.
    scope_.after(0, [this, r] {
        // The listener is looked up when the timer fires, not when the report was made.
        if (listener_) listener_(r);
    });
}

void StandInKit::start(const std::string&, bool, KitListener listener) {
    listener_ = std::move(listener);
    scope_.after(timing.startMs, [this] {
        started_ = true;
        if (listener_) listener_(KitReport::Started);
    });
}

void StandInKit::requestRewarded() {
    // A request made before the start has finished is lost, not queued, and not counted.
    if (!started_) return;
    ++requests;
    scope_.after(timing.loadMs, [this] {
        // Read when the load ends, so a change during the wait still decides its result.
        if (failLoads) {
            report(KitReport::LoadFailed);
            return;
        }
        loaded_ = true;
        report(KitReport::LoadFinished);
    });
}

void StandInKit::showRewarded() {
    // These refusals send no report, and a video already loaded stays loaded.
    if (!loaded_ || card_.shown() || failStarts) return;
    loaded_ = false;
    card_.open(
        name_, [this] { report(KitReport::PlaybackEnded); }, [this] { report(KitReport::Hidden); });
    report(KitReport::Displayed);
    report(KitReport::PlaybackBegan);
}

// ---------------------------------------------------------------- the ad service

StandInAdService::StandInAdService(engine::Engine& e, VideoCard& card) : engine_(e), card_(card), scope_(e) {}

void StandInAdService::report(AdServiceReport r, const std::string& provider, bool error) {
    scope_.after(0, [this, r, provider, error] {
        if (listener_) listener_(AdServiceEvent{r, provider, error});
    });
}

void StandInAdService::init(const std::string& provider, const std::string&, AdServiceListener listener) {
    listener_ = std::move(listener);
    cached_[provider] = false;
    // The service starts its provider, which then fetches an ad of its own accord.
    scope_.after(timing.startMs, [this, provider] { cacheLater(provider); });
}

void StandInAdService::cacheLater(const std::string& provider) {
    scope_.after(timing.loadMs, [this, provider] {
        if (failLoads) return;
        cached_[provider] = true;
        if (listener_) listener_(AdServiceEvent{AdServiceReport::Cached, provider, false});
    });
}

bool StandInAdService::isAdAvailable() const {
    auto it = cached_.find(current_);
    return it != cached_.end() && it->second;
}

void StandInAdService::show(const std::string&, const AdShowOptions&) {
    // A copy, since current_ may change while the card is up and the callbacks must still name the
    // provider that was shown.
    const std::string provider = current_;
    auto it = cached_.find(provider);
    // A provider that was never started is ignored silently; a started one without an ad gets an
    // error report below.
    if (it == cached_.end() || card_.shown()) return;
    if (failStarts || !it->second) {
        report(AdServiceReport::VideoStarted, provider, true);
        return;
    }
    it->second = false;
    std::string title = provider;
    if (!title.empty() && title[0] >= 'a' && title[0] <= 'z') title[0] = static_cast<char>(title[0] - 'a' + 'A');
    // Nothing is reported when the bar fills. Viewed and Ended both come from the close, in that
    // order, and the next load counts from there.
    card_.open(title, nullptr, [this, provider] {
        report(AdServiceReport::Viewed, provider);
        report(AdServiceReport::Ended, provider);
        cacheLater(provider);
    });
    report(AdServiceReport::VideoStarted, provider);
}

}  // namespace platform
