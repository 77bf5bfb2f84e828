/*
 * Makes an OpenGL 2.1 compatibility context on Mesa's surfaceless EGL platform, with no window,
 * and draws into an offscreen framebuffer built from a colour and a depth renderbuffer. The
 * constructor sets things up in order: display, context, fetched framebuffer entry points, then
 * the framebuffer. It leaves the context current with that framebuffer bound. makeCurrent binds it
 * again before drawing, and resize rebuilds it at a new size. readPixels, renderer and version
 * borrow the context through ScopedCurrent, so they work whichever context the thread has current
 * and put that one back afterwards.
 */
#include "HeadlessContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace vorlan {

namespace {

// The framebuffer-object entry points are not part of GL 1.1, so they are fetched at run time.
struct FboApi {
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;

    // Fetches all nine entry points and succeeds only when every one was found. After a false
    // result some pointers may be null, so none of them may be called.
    bool load() {
        auto get = [](const char* name) { return eglGetProcAddress(name); };
        genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(get("glGenFramebuffers"));
        deleteFramebuffers = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(get("glDeleteFramebuffers"));
        bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(get("glBindFramebuffer"));
        framebufferRenderbuffer = reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(get("glFramebufferRenderbuffer"));
        checkFramebufferStatus = reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(get("glCheckFramebufferStatus"));
        genRenderbuffers = reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(get("glGenRenderbuffers"));
        deleteRenderbuffers = reinterpret_cast<PFNGLDELETERENDERBUFFERSPROC>(get("glDeleteRenderbuffers"));
        bindRenderbuffer = reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(get("glBindRenderbuffer"));
        renderbufferStorage = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEPROC>(get("glRenderbufferStorage"));
        return genFramebuffers && deleteFramebuffers && bindFramebuffer && framebufferRenderbuffer &&
               checkFramebufferStatus && genRenderbuffers && deleteRenderbuffers && bindRenderbuffer &&
               renderbufferStorage;
    }
};

// eglGetError reports and clears the error of this thread's most recent EGL call, so this must run
// straight after the failing call, before any other EGL call.
std::string EglErrorText(const char* what) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
    return std::string("Headless GL context: ") + what + " failed (EGL error " + code + ")";
}

// Makes a context current for the lifetime of the object and then puts back whatever was current before, or
// no context when none was: a caller that had none must not find this one current in its thread afterwards.
class ScopedCurrent {
public:
    // The previous context and its display and surfaces are read before anything changes. Members
    // initialise in declaration order, so previous_ is set before switched_ and switched_ before
    // ok_. When the context is already current, nothing is switched and ok_ is true without an
    // eglMakeCurrent call.
    ScopedCurrent(EGLDisplay display, EGLContext context)
        : display_(display),
          previous_(eglGetCurrentContext()),
          previousDisplay_(eglGetCurrentDisplay()),
          previousDraw_(eglGetCurrentSurface(EGL_DRAW)),
          previousRead_(eglGetCurrentSurface(EGL_READ)),
          switched_(previous_ != context),
          ok_(!switched_ || eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {}
    // Nothing is restored when nothing was switched or the switch failed, since the thread's
    // current context is then unchanged.
    ~ScopedCurrent() {
        if (!switched_ || !ok_) return;
        if (previous_ != EGL_NO_CONTEXT)
            eglMakeCurrent(previousDisplay_, previousDraw_, previousRead_, previous_);
        else
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    ScopedCurrent(const ScopedCurrent&) = delete;
    ScopedCurrent& operator=(const ScopedCurrent&) = delete;
    bool ok() const { return ok_; }
    // Throws unless the context is current: GL calls would otherwise act on whatever else is.
    void require(const char* what) const {
        if (!ok_) throw std::runtime_error(EglErrorText(what));
    }

private:
    EGLDisplay display_;
    EGLContext previous_;
    EGLDisplay previousDisplay_;
    EGLSurface previousDraw_;
    EGLSurface previousRead_;
    bool switched_;
    bool ok_;
};

}  // namespace

// All EGL and GL handles of one HeadlessContext. A zero name means the object does not exist, and
// width and height are zero until a framebuffer has been made.
struct HeadlessContext::Impl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    FboApi fbo;
    GLuint framebuffer = 0;
    GLuint colour = 0;
    GLuint depth = 0;
    int width = 0;
    int height = 0;

    // GL objects can only be deleted while their context is current, so they are freed first and
    // the context is destroyed after.
    ~Impl() {
        if (context != EGL_NO_CONTEXT) {
            {
                // Another context that is current now (a second HeadlessContext, say) stays current.
                ScopedCurrent current(display, context);
                // When this context could not be made current, the GL objects are left alone
                // rather than deleting names in some other context.
                if (current.ok()) releaseFramebuffer();
            }
            // When this context was already current before the scope, ScopedCurrent leaves it
            // current. It is unbound here so that the thread does not keep a destroyed context.
            if (eglGetCurrentContext() == context)
                eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(display, context);
        }
        // The display is left initialised: EGL displays are shared per process, and terminating it would
        // pull it from under any other context that is still alive.
    }

    // Needs this context current. It can be called again at any time: names already zero are
    // skipped and all three end as zero. The default framebuffer is bound before the delete.
    void releaseFramebuffer() {
        if (framebuffer) {
            fbo.bindFramebuffer(GL_FRAMEBUFFER, 0);
            fbo.deleteFramebuffers(1, &framebuffer);
            framebuffer = 0;
        }
        if (colour) fbo.deleteRenderbuffers(1, &colour);
        if (depth) fbo.deleteRenderbuffers(1, &depth);
        colour = depth = 0;
    }

    // Needs this context current. A non-positive size throws before anything is touched, so the
    // old framebuffer stays. On success, drawing and reading go to the new colour buffer, and the
    // viewport covers the whole size.
    void makeFramebuffer(int w, int h) {
        if (w <= 0 || h <= 0) throw std::runtime_error("Headless GL context: the framebuffer size must be positive");
        releaseFramebuffer();
        fbo.genRenderbuffers(1, &colour);
        fbo.bindRenderbuffer(GL_RENDERBUFFER, colour);
        fbo.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        fbo.genRenderbuffers(1, &depth);
        fbo.bindRenderbuffer(GL_RENDERBUFFER, depth);
        fbo.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
        fbo.bindRenderbuffer(GL_RENDERBUFFER, 0);
        fbo.genFramebuffers(1, &framebuffer);
        fbo.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        fbo.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        fbo.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        GLenum status = fbo.checkFramebufferStatus(GL_FRAMEBUFFER);
        // An incomplete framebuffer is freed before the throw, so no half-built objects remain.
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            releaseFramebuffer();
            throw std::runtime_error("Headless GL context: the offscreen framebuffer is incomplete");
        }
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glViewport(0, 0, w, h);
        width = w;
        height = h;
    }
};

// Each failed step throws. impl_ is already owned, so the Impl destructor frees whatever had been
// made by then, such as the context.
HeadlessContext::HeadlessContext(int width, int height) : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (d.display == EGL_NO_DISPLAY) throw std::runtime_error(EglErrorText("eglGetPlatformDisplay"));
    EGLint major = 0, minor = 0;
    if (!eglInitialize(d.display, &major, &minor)) throw std::runtime_error(EglErrorText("eglInitialize"));
    if (!eglBindAPI(EGL_OPENGL_API)) throw std::runtime_error(EglErrorText("eglBindAPI(EGL_OPENGL_API)"));

    const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // Surfaceless contexts need no config, but a driver without EGL_KHR_no_config_context still wants one.
    if (!eglChooseConfig(d.display, configAttribs, &config, 1, &count) || count < 1) config = EGL_NO_CONFIG_KHR;

    // A 2.1 compatibility profile keeps fixed-function calls such as glDrawBuffer and glReadBuffer
    // available.
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                     2,
                                     EGL_CONTEXT_MINOR_VERSION,
                                     1,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                     EGL_NONE};
    d.context = eglCreateContext(d.display, config, EGL_NO_CONTEXT, contextAttribs);
    if (d.context == EGL_NO_CONTEXT) throw std::runtime_error(EglErrorText("eglCreateContext"));
    // The context must be current before the framebuffer is made, because makeFramebuffer issues
    // GL calls on it.
    if (!eglMakeCurrent(d.display, EGL_NO_SURFACE, EGL_NO_SURFACE, d.context))
        throw std::runtime_error(EglErrorText("eglMakeCurrent without a surface"));
    if (!d.fbo.load())
        throw std::runtime_error("Headless GL context: the framebuffer-object functions are not available");
    d.makeFramebuffer(width, height);
}

// Defined here, where Impl is complete, as std::unique_ptr needs for its deleter.
HeadlessContext::~HeadlessContext() = default;

int HeadlessContext::width() const { return impl_->width; }
int HeadlessContext::height() const { return impl_->height; }

// makeCurrent throws when the context cannot be made current, so makeFramebuffer never runs
// against another context.
void HeadlessContext::resize(int width, int height) {
    makeCurrent();
    impl_->makeFramebuffer(width, height);
}

// The framebuffer is bound again as well, so drawing goes to this offscreen buffer even if other
// code bound a different one.
void HeadlessContext::makeCurrent() {
    Impl& d = *impl_;
    if (!eglMakeCurrent(d.display, EGL_NO_SURFACE, EGL_NO_SURFACE, d.context))
        throw std::runtime_error(EglErrorText("eglMakeCurrent without a surface"));
    d.fbo.bindFramebuffer(GL_FRAMEBUFFER, d.framebuffer);
}

// Returns width * height * 4 bytes of RGBA, top row first. The caller's current context, pack
// alignment and read-framebuffer binding are all the same afterwards.
std::vector<uint8_t> HeadlessContext::readPixels() const {
    const Impl& d = *impl_;
    // The pixels of this context, whichever context is current.
    ScopedCurrent current(d.display, d.context);
    current.require("eglMakeCurrent to read the pixels");
    // Four bytes a pixel; for example, a width of 640 gives 2560 bytes a row.
    const size_t rowBytes = static_cast<size_t>(d.width) * 4;
    std::vector<uint8_t> bottomUp(rowBytes * static_cast<size_t>(d.height));
    GLint oldPackAlignment = 4, oldReadFramebuffer = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &oldPackAlignment);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &oldReadFramebuffer);
    d.fbo.bindFramebuffer(GL_READ_FRAMEBUFFER, d.framebuffer);
    // Alignment 1 makes GL pack the rows with no padding, matching rowBytes exactly.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, d.width, d.height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    glPixelStorei(GL_PACK_ALIGNMENT, oldPackAlignment);
    d.fbo.bindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(oldReadFramebuffer));
    // GL hands rows bottom first; a picture is stored top row first.
    std::vector<uint8_t> topDown(bottomUp.size());
    // Row y of the result is GL row height - 1 - y. With a height of 3, rows 0, 1 and 2 come from
    // GL rows 2, 1 and 0.
    for (int y = 0; y < d.height; ++y)
        std::copy_n(bottomUp.begin() + static_cast<std::ptrdiff_t>(rowBytes) * (d.height - 1 - y), rowBytes,
                    topDown.begin() + static_cast<std::ptrdiff_t>(rowBytes) * y);
    return topDown;
}

std::string HeadlessContext::renderer() const {
    ScopedCurrent current(impl_->display, impl_->context);
    current.require("eglMakeCurrent to ask for the renderer");
    // glGetString gives null on error, and this returns an empty string then.
    const auto* text = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return text ? text : "";
}

std::string HeadlessContext::version() const {
    ScopedCurrent current(impl_->display, impl_->context);
    current.require("eglMakeCurrent to ask for the version");
    // As in renderer: a null from glGetString comes back as an empty string.
    const auto* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return text ? text : "";
}

}  // namespace vorlan
