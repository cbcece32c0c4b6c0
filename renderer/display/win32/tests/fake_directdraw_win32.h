// Scripted stand-ins for the first DirectDraw interfaces: they accept or refuse what a test
// says and record what the display code asked of them.
#pragma once

#include <windows.h>
#include <ddraw.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace varnolt::testing {

// Returned for a mode or chain the script does not allow. ddraw.h defines it as E_NOTIMPL, so the
// code alone does not tell a scripted refusal from an unscripted method; the log does, because
// methods that just return E_NOTIMPL record nothing.
constexpr HRESULT kRefused = DDERR_UNSUPPORTED;

// Every call the fakes receive, as "object.Method", in order.
using CallLog = std::vector<std::string>;

// Plays either end of the chain; the name given at construction tells the two apart in the log.
// The interface is abstract, so every method needs a body, but only those that record themselves
// are scripted.
class FakeSurface final : public IDirectDrawSurface {
public:
    // The log is held by reference and shared with the other fakes, which is what gives one order
    // across objects. It must outlive the surface.
    FakeSurface(CallLog& log, std::string name) : log_(log), name_(std::move(name)) {}

    // Primary surface: attached back buffer and pixel format.
    FakeSurface* backBuffer = nullptr;
    DDPIXELFORMAT pixelFormat = {};
    // A failure code here makes GetPixelFormat return it without filling in the caller's format.
    HRESULT pixelFormatResult = DD_OK;
    // Back buffer: the memory Lock hands out.
    uint8_t* memory = nullptr;
    // Bytes from one row to the next, which may be more than a row's pixels take up.
    LONG pitch = 0;
    HRESULT lockResult = DD_OK;

    // From here to attachedCaps are the arguments of the latest call of each kind; an earlier
    // call's values are overwritten.
    DWORD lockFlags = 0;
    DWORD lockDescriptionSize = 0;
    // Starts false, so true proves both that Lock was called and that it asked for the whole
    // surface.
    bool lockRectWasNull = false;
    void* unlockedPointer = nullptr;
    // Starts as a non-null marker that is never dereferenced. Flip is expected to receive null, so
    // a null start could not be told from a Flip that never happened.
    IDirectDrawSurface* flipTarget = reinterpret_cast<IDirectDrawSurface*>(1);
    DWORD flipFlags = 0;
    DWORD attachedCaps = 0;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    // No references are counted and nothing is deleted: the surfaces are members of FakeDirectDraw
    // and stay readable after display code has released them. Tests check the release through the
    // log.
    ULONG STDMETHODCALLTYPE Release() override {
        record("Release");
        return 0;
    }
    HRESULT STDMETHODCALLTYPE AddAttachedSurface(LPDIRECTDRAWSURFACE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddOverlayDirtyRect(LPRECT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Blt(LPRECT, LPDIRECTDRAWSURFACE, LPRECT, DWORD, LPDDBLTFX) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE BltBatch(LPDDBLTBATCH, DWORD, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BltFast(DWORD, DWORD, LPDIRECTDRAWSURFACE, LPRECT, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DeleteAttachedSurface(DWORD, LPDIRECTDRAWSURFACE) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumAttachedSurfaces(LPVOID, LPDDENUMSURFACESCALLBACK) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumOverlayZOrders(DWORD, LPVOID, LPDDENUMSURFACESCALLBACK) override {
        return E_NOTIMPL;
    }
    // Returns at once and exchanges no memory, so the back buffer still holds the drawn frame for
    // a test to inspect.
    HRESULT STDMETHODCALLTYPE Flip(LPDIRECTDRAWSURFACE target, DWORD flags) override {
        record("Flip");
        flipTarget = target;
        flipFlags = flags;
        return DD_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAttachedSurface(LPDDSCAPS caps,
                                                 LPDIRECTDRAWSURFACE* attached) override {
        record("GetAttachedSurface");
        // Stored before the check below, so a test can see what was asked for even when there is
        // no back buffer.
        attachedCaps = caps->dwCaps;
        if (!backBuffer) {
            return DDERR_NOTFOUND;
        }
        *attached = backBuffer;
        return DD_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBltStatus(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCaps(LPDDSCAPS) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetClipper(LPDIRECTDRAWCLIPPER*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetColorKey(DWORD, LPDDCOLORKEY) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDC(HDC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFlipStatus(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetOverlayPosition(LPLONG, LPLONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPalette(LPDIRECTDRAWPALETTE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPixelFormat(LPDDPIXELFORMAT format) override {
        record("GetPixelFormat");
        // The caller has to fill in dwSize first, as DirectDraw requires of its structures.
        if (format->dwSize != sizeof(DDPIXELFORMAT)) {
            return DDERR_INVALIDPARAMS;
        }
        // The whole structure is copied, dwSize included, so a scripted format should come from
        // rgbFormat, which sets it. On failure the caller's structure is left as it was.
        if (SUCCEEDED(pixelFormatResult)) {
            *format = pixelFormat;
        }
        return pixelFormatResult;
    }
    HRESULT STDMETHODCALLTYPE GetSurfaceDesc(LPDDSURFACEDESC) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Initialize(LPDIRECTDRAW, LPDDSURFACEDESC) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE IsLost() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Lock(LPRECT rect, LPDDSURFACEDESC description, DWORD flags,
                                   HANDLE) override {
        record("Lock");
        lockRectWasNull = rect == nullptr;
        // Only recorded here, whereas CreateSurface and GetPixelFormat refuse a wrong size; a test
        // has to compare it itself.
        lockDescriptionSize = description->dwSize;
        lockFlags = flags;
        // The arguments are already stored, so a refused lock still leaves its log entry and flags
        // behind, while the description gets no pointer or pitch.
        if (FAILED(lockResult)) {
            return lockResult;
        }
        // Only these two fields are filled in; the caller cannot learn the width, height or format
        // from this description.
        description->lpSurface = memory;
        description->lPitch = pitch;
        return DD_OK;
    }
    HRESULT STDMETHODCALLTYPE ReleaseDC(HDC) override { return E_NOTIMPL; }
    // Succeeds whatever lockResult says, so a surface scripted as lost stays lost until the test
    // changes that field.
    HRESULT STDMETHODCALLTYPE Restore() override {
        record("Restore");
        return DD_OK;
    }
    HRESULT STDMETHODCALLTYPE SetClipper(LPDIRECTDRAWCLIPPER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetColorKey(DWORD, LPDDCOLORKEY) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetOverlayPosition(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPalette(LPDIRECTDRAWPALETTE) override { return E_NOTIMPL; }
    // Does not check that a lock is held; an unpaired call shows only in the log.
    HRESULT STDMETHODCALLTYPE Unlock(LPVOID pointer) override {
        record("Unlock");
        unlockedPointer = pointer;
        return DD_OK;
    }
    HRESULT STDMETHODCALLTYPE UpdateOverlay(LPRECT, LPDIRECTDRAWSURFACE, LPRECT, DWORD,
                                            LPDDOVERLAYFX) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE UpdateOverlayDisplay(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UpdateOverlayZOrder(DWORD, LPDIRECTDRAWSURFACE) override {
        return E_NOTIMPL;
    }

private:
    // For the surface named "back", "Lock" becomes "back.Lock".
    void record(const char* method) { log_.push_back(name_ + "." + method); }

    CallLog& log_;
    std::string name_;
};

// A surface description as CreateSurface received it.
struct SurfaceRequest {
    DWORD size;
    // Kept beside the count because the count applies only when DDSD_BACKBUFFERCOUNT is set here.
    DWORD flags;
    DWORD backBufferCount;
    DWORD caps;
};

// Owns both surfaces and hands out pointers to them, so it must live as long as the display code
// can use those pointers.
class FakeDirectDraw final : public IDirectDraw {
public:
    // The surfaces take the parameter, not log_, because members are initialised in declaration
    // order and log_ is declared last, so it is not bound yet at that point.
    explicit FakeDirectDraw(CallLog& log) : primary(log, "primary"), back(log, "back"), log_(log) {}

    HRESULT cooperativeResult = DD_OK;
    // Just 32 by default, so the first attempt succeeds unless a test narrows or replaces the set.
    std::set<DWORD> acceptedDepths = {32};
    // The largest chain CreateSurface accepts: 2 or 1 back buffers, 0 for a lone primary
    // surface only, -1 for nothing at all.
    int largestChain = 2;
    // Writes "display mode restored" to stderr, where a death test's child can be heard.
    bool reportRestore = false;
    FakeSurface primary;
    FakeSurface back;

    // Collects the levels of set-up and shutdown alike, so a test of one phase clears it first;
    // cooperativeWindow keeps just the latest window.
    std::vector<DWORD> cooperativeLevels;
    HWND cooperativeWindow = nullptr;
    std::vector<DWORD> depthsTried;
    std::vector<SurfaceRequest> surfaceRequests;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override {
        record("Release");
        return 0;
    }
    HRESULT STDMETHODCALLTYPE Compact() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateClipper(DWORD, LPDIRECTDRAWCLIPPER*, IUnknown*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreatePalette(DWORD, LPPALETTEENTRY, LPDIRECTDRAWPALETTE*,
                                            IUnknown*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateSurface(LPDDSURFACEDESC description,
                                            LPDIRECTDRAWSURFACE* surface,
                                            IUnknown* outer) override {
        record("CreateSurface");
        // Recorded before any check, so refused requests appear too and a test can follow the
        // whole fallback sequence.
        surfaceRequests.push_back({description->dwSize, description->dwFlags,
                                   description->dwBackBufferCount, description->ddsCaps.dwCaps});
        if (outer || description->dwSize != sizeof(DDSURFACEDESC)) {
            return DDERR_INVALIDPARAMS;
        }
        // The count matters only with its flag: flags 0x21 and count 2 make a chain of 2, while
        // flags 0x1 make 0 whatever the count field holds.
        int chain = (description->dwFlags & DDSD_BACKBUFFERCOUNT)
                        ? static_cast<int>(description->dwBackBufferCount)
                        : 0;
        // With largestChain 1, a request for 2 is refused and the next one for 1 is granted; with
        // -1, even 0 is refused.
        if (chain > largestChain) {
            return kRefused;
        }
        // Set on each success, so a lone surface reports no back buffer. A chain of 2 exposes the
        // same single back surface as a chain of 1, since GetAttachedSurface hands out just the
        // first.
        primary.backBuffer = chain > 0 ? &back : nullptr;
        *surface = &primary;
        return DD_OK;
    }
    HRESULT STDMETHODCALLTYPE DuplicateSurface(LPDIRECTDRAWSURFACE, LPDIRECTDRAWSURFACE*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumDisplayModes(DWORD, LPDDSURFACEDESC, LPVOID,
                                               LPDDENUMMODESCALLBACK) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumSurfaces(DWORD, LPDDSURFACEDESC, LPVOID,
                                           LPDDENUMSURFACESCALLBACK) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FlipToGDISurface() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCaps(LPDDCAPS, LPDDCAPS) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDisplayMode(LPDDSURFACEDESC) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFourCCCodes(LPDWORD, LPDWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetGDISurface(LPDIRECTDRAWSURFACE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMonitorFrequency(LPDWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetScanLine(LPDWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVerticalBlankStatus(WINBOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Initialize(GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RestoreDisplayMode() override {
        record("RestoreDisplayMode");
        // A death test's child is a separate process, so the parent cannot read its log; stderr is
        // what reaches the matcher. Flushing gets the line out before the process ends.
        if (reportRestore) {
            std::fprintf(stderr, "display mode restored\n");
            std::fflush(stderr);
        }
        return DD_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND window, DWORD flags) override {
        record("SetCooperativeLevel");
        cooperativeWindow = window;
        cooperativeLevels.push_back(flags);
        // Skipped for DDSCL_NORMAL and for a scripted failure, so giving the level back at
        // shutdown does not resize the window.
        if ((flags & DDSCL_FULLSCREEN) && SUCCEEDED(cooperativeResult)) {
            // DirectDraw sizes the device window to the screen; a few pixels will do here, and
            // Wine waits seconds for a window of size 0 to be mapped.
            SetWindowPos(window, nullptr, 0, 0, 4, 4, SWP_NOZORDER | SWP_NOACTIVATE);
        }
        return cooperativeResult;
    }
    HRESULT STDMETHODCALLTYPE SetDisplayMode(DWORD width, DWORD height, DWORD depth) override {
        record("SetDisplayMode");
        depthsTried.push_back(depth);
        // The size is checked but not recorded: a request for anything other than 1024x768 looks
        // like a refusal at every depth.
        return (width == 1024 && height == 768 && acceptedDepths.count(depth)) ? DD_OK : kRefused;
    }
    HRESULT STDMETHODCALLTYPE WaitForVerticalBlank(DWORD, HANDLE) override { return E_NOTIMPL; }

private:
    void record(const char* method) { log_.push_back(std::string("directDraw.") + method); }

    CallLog& log_;
};

// Sets the size and the RGB flag and leaves the other fields zero. The masks also imply the
// channel widths: 0xF800, 0x7E0 and 0x1F are 5, 6 and 5 bits.
inline DDPIXELFORMAT rgbFormat(DWORD bitCount, DWORD red, DWORD green, DWORD blue) {
    DDPIXELFORMAT format = {};
    format.dwSize = sizeof(format);
    format.dwFlags = DDPF_RGB;
    format.dwRGBBitCount = bitCount;
    format.dwRBitMask = red;
    format.dwGBitMask = green;
    format.dwBBitMask = blue;
    return format;
}

}  // namespace varnolt::testing
