#pragma once
// Whether frame-accurate saving is offered for a source. The format encoder answers: the mode
// is offered exactly when it can cut the source's video frame-accurately, and grayed with the
// reason otherwise. The view shows the answer on its menu item and in its messages.
#include <QString>
#include <functional>
#include <vector>

#include "components/editengine/ComponentRecords.h"
#include "platform/com/ModuleConfig.h"
#include "platform/com/Unknown.h"
#include "platform/dshow/DShow.h"

struct tagEEComponentListRequest;

// A new format encoder, null when the component is missing.
using FormatEncoderFactory = std::function<ComPtr<IModuleConfig>()>;
ComPtr<IModuleConfig> CreateFormatEncoderComponent();

struct FrameAccuracyQuery {
    QString path;                          // the file whose video is cut
    const AM_MEDIA_TYPE* video = nullptr;  // first enabled video stream; null: none, never offered
    QString codecName;                     // named in the messages
    int trimAccuracyMode = 0;              // 1 frame-accurate, 0 key-frame
    bool previewProjectOpened = false;     // preview projects are never cut frame-accurately
    QString preferredDecoders, preferredEncoders;  // the smart-mode page's two setting texts
    QString workFolder;                    // where the encoder writes its log; empty: none
};

struct FrameAccuracyDecision {
    bool offered = false;      // the menu item is enabled
    bool checked = false;      // the item is checked: saving cuts frame-accurately
    QString reason;            // why it is grayed; empty when offered
    HRESULT check = S_FALSE;   // the encoder's answer; S_FALSE when no check ran
    QString report;            // the encoder's report after a successful check
    std::vector<tagCODECENTRY> codecs;  // the codecs the source's cut would use (smart-mode page)
    // The user asked for frame-accurate cuts and cannot have them: tell him (message) and, when
    // askPreferences, offer the preferences' filter settings.
    QString message;
    bool askPreferences = false;
    // The mode is on for H.264 whose size or rate goes past its declared level: the cut
    // fragments get another level. Empty otherwise.
    QString levelWarning;
};

// DivX 3 ('div3', or 'DIV3' in a VIDEOINFOHEADER) is told to the encoder as 'MP43', the
// compression field too.
void NormaliseDivX3(AM_MEDIA_TYPE& video);

FrameAccuracyDecision DecideFrameAccuracy(const FrameAccuracyQuery& query,
                                          const FormatEncoderFactory& factory = CreateFormatEncoderComponent);

// Every codec frame-accurate cutting can use, as the format encoder lists them; none without
// the component.
std::vector<tagCODECENTRY> ListFrameAccuracyCodecs(const QString& workFolder,
                                                   const FormatEncoderFactory& factory = CreateFormatEncoderComponent);

// The warning for H.264 video whose frame size or rate goes past the level its sequence
// parameter set declares; empty for any other video.
QString H264LevelWarning(const AM_MEDIA_TYPE& video);

// The reason line for a failed check, and whether the preferences are worth offering.
QString FrameAccuracyFailureReason(HRESULT hr, bool* askPreferences);

// Blanks the entries of the required-component list that the frame-accurate mode provides
// itself, so their absence is not reported. Only the first three entries are kept: the count
// becomes at most 3. Returns how many were blanked.
int RemoveSmartModeComponents(tagEEComponentListRequest& list, const std::vector<QString>& smartModeNames);
// The filters the frame-accurate mode brings along: its trimmer and the profile's demultiplexer,
// multiplexer, encoder, decoder and index reader of the formats it cuts.
std::vector<QString> SmartModeComponentNames();
