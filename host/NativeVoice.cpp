/*
 * Turns text into 16-bit samples with espeak-ng: under one process-wide lock, synthesize() starts
 * the library on first use, picks a voice, points gSink at the caller's buffer and lets collect()
 * append what the synthesis delivers.
 */
#include "host/NativeVoice.h"

#include <espeak-ng/speak_lib.h>

#include <mutex>

namespace pibo::host {

namespace {

std::mutex& voiceMutex() {
    static std::mutex m;
    return m;
}

std::vector<int16_t>* gSink = nullptr;

// The library also calls this with a null wav to mark the end of synthesis; returning 0 lets it go
// on, 1 would abort.
int collect(short* wav, int n, espeak_EVENT*) {
    if (wav && n > 0 && gSink) gSink->insert(gSink->end(), wav, wav + n);
    return 0;
}

// The sample rate once espeak-ng is up; negative when it cannot start.
int ensureStarted() {
    // 0 means not tried yet and -1 failed for good, so a failed start is not repeated. The caller
    // must hold voiceMutex(), which guards this value.
    static int rate = 0;
    if (rate == 0) {
        const int r = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
        rate = r > 0 ? r : -1;
        if (rate > 0) espeak_SetSynthCallback(collect);
    }
    return rate;
}

bool hasCjk(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0xE3 && c <= 0xE9) return true;  // lead bytes of U+3000..U+9FFF
    return false;
}

}  // namespace

bool NativeVoice::synthesize(const std::string& text, Speech& out, std::string& error) {
    if (text.empty()) {
        error = "nothing to say";
        return false;
    }
    std::lock_guard lock(voiceMutex());
    const int rate = ensureStarted();
    if (rate <= 0) {
        error = "espeak-ng cannot start (no voice data)";
        return false;
    }
    if (espeak_SetVoiceByName(hasCjk(text) ? "cmn" : "en") != EE_OK) {
        error = "espeak-ng has no voice for the text";
        return false;
    }
    out.samples.clear();
    gSink = &out.samples;
    const espeak_ERROR r =
        espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    espeak_Synchronize();
    gSink = nullptr;
    if (r != EE_OK || out.samples.empty()) {
        error = "espeak-ng produced no speech";
        return false;
    }
    out.frequency = rate;
    return true;
}

}  // namespace pibo::host
