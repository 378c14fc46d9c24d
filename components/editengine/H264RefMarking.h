#pragma once
// Copied H.264 pictures that follow a key picture which is no IDR picture (a recovery point, an
// open group's I-picture) may still name, in their reference marking, pictures decoded before
// that key picture: a decoder that starts there has none of them ("mmco: unref short failure").
// Those operations are taken out of the slice headers; everything else stays as it was.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

struct AVCodecParameters;
struct AVPacket;

namespace editengine {

class CH264RefMarking {
public:
    // The stream's setup: its parameter sets (avcC or start codes) and how its units are framed.
    void Start(const AVCodecParameters* par);
    // Each copied picture of the stream in decode order. A picture is "fresh" when it begins a
    // stretch of copied pictures whose earlier pictures are not in the output (a clip's first,
    // or the first after re-encoded ones). restart: pictures of another coding come before it
    // in the output, so the key picture becomes an IDR picture and the frame numbers after it
    // are counted from it, until the next IDR picture. False only when memory ran out.
    bool Filter(AVPacket* pkt, bool fresh, bool restart = false);
    int Rewritten() const { return m_rewritten; }

    struct Sps {
        int log2MaxFrameNum = 4, pocType = 0, log2MaxPocLsb = 4, chromaArrayType = 1;
        bool separateColourPlanes = false, frameMbsOnly = true, deltaPocAlwaysZero = false;
    };
    struct Pps {
        int spsId = 0, numRefIdxL0 = 1, numRefIdxL1 = 1, weightedBipredIdc = 0;
        bool cabac = false, bottomFieldPocPresent = false, weightedPred = false, deblockingControl = false,
             redundantPicCnt = false, sliceGroups = false;
    };

private:
    // Parses one NAL unit (its header byte first); returns the unit to write instead, or empty
    // to keep it as it is.
    std::vector<uint8_t> Unit(const uint8_t* nal, size_t size, bool* firstSlice, bool fresh);
    void NoteParameterSet(int type, const std::vector<uint8_t>& rbsp);
    // The state of the stretch as a picture's first slice moves it on.
    void NoteFirstSlice(bool idr, bool fresh, int frameNum, int refIdc, int sliceType, bool field, const Sps& sps);

    std::map<int, Sps> m_sps;
    std::map<int, Pps> m_pps;
    int m_lengthSize = 0;  // 0: start codes
    bool m_active = false; // pictures before the stretch's key picture are missing
    bool m_restart = false, m_renumber = false, m_keyPicture = false;
    int m_keyFrameNum = 0, m_maxFrameNum = 16;
    int m_refsSince = 0, m_lastRefFrameNum = -1;
    int m_rewritten = 0;   // slices whose marking was changed
};

} // namespace editengine
