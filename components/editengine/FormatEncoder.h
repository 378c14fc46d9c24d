#pragma once
// The format encoder: tells whether a source's video can be cut frame-accurately here, with
// which decoder and encoder, and lists the codecs that frame-accurate cutting can use.
//
// Parameters (IModuleConfig; values in the VARIANT's value field, the type field may stay 0):
//   EEP_WorkFolder, EEP_ComponentsKey, EEP_Profile   strings, kept and read back
//   EEP_SmartModeString1, EEP_SmartModeString2       preferred decoders, preferred encoders
//   FEP_SourceFile                                    the source's path
//   FEP_MediaType                                     address of the video stream's AM_MEDIA_TYPE
//                                                     (copied at once); picks the stream of a file
//                                                     with several, and stands in for a file
//                                                     that cannot be opened
//   FEP_Command      FEC_CheckCapability: the answer is SetValue's result: S_OK,
//                    VFW_E_NO_TRANSPORT (no decoder), VFW_E_NOT_FOUND (no encoder), E_INVALIDARG
//                    (no usable source); FEC_End forgets the check
//   FEP_FilterList   read with value 0: the number of entries; read with the address of that
//                    many constructed tagCODECENTRY records: fills them. After a check, only the
//                    entries for the source's codec.
//   FEP_Report       after a successful check: the codecs chosen, as a BSTR the caller frees
#include <QString>
#include <memory>
#include <mutex>

#include "ComponentRecords.h"
#include "EditEngineInterfaces.h"
#include "ModuleConfigValues.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

class CMediaType;

class CQVLFormatEncoder final : public editengine::CModuleConfigComponent {
public:
    CQVLFormatEncoder();

    HRESULT SetValue(const GUID* parameter, const VARIANT* value) override;
    HRESULT GetValue(const GUID* parameter, VARIANT* value) override;
    HRESULT CommitChanges(VARIANT* reserved) override;

private:
    ~CQVLFormatEncoder() override;

    HRESULT CheckLocked();
    void ResetLocked();
    HRESULT FilterListLocked(VARIANT* value) const;


    mutable std::mutex m_mutex;  // guards everything below
    QString m_workFolder, m_componentsKey, m_profile, m_sourceFile, m_smartMode1, m_smartMode2;
    std::unique_ptr<CMediaType> m_mediaType;  // null when none was given
    bool m_checked = false;  // a check found the source's codec (m_codec)
    AVCodecID m_codec = AV_CODEC_ID_NONE;
    QString m_report;        // set by a successful check
};

HRESULT CreateFormatEncoder(REFIID riid, void** ppv);
