"""What the symbol store holds of each module of a dump: one lookup per module (two
modules of one file name at different bases are two lookups, and each gets its own
build), each stored image read once however many modules it serves, and an image that
can't be read is no build for its modules alone."""
import cfi
import peimage
import symbolstore
import x64unwind


class Build:
    """The stored files of one module's build, and its image as read."""

    def __init__(self, module, image_path, debug_path, image, frame_info):
        self.module = module
        self.image_path = image_path
        self.debug_path = debug_path
        self.image = image
        self.frame_info = frame_info
        self.unreadable = False  # lldb could not read the files

    @property
    def stored(self):
        """Whether the store holds anything of it (a broken image counts)."""
        return self.image_path is not None or self.debug_path is not None

    @property
    def symbolized(self):
        return self.image is not None and self.debug_path is not None and not self.unreadable


class Builds:
    def __init__(self, store_folder, modules, deadline):
        self.store = symbolstore.Store(store_folder)
        self._read = {}  # image path -> (PeImage, its unwind rules), or None for one that isn't
        self.of = {}  # module -> Build
        for module in modules:
            deadline.check()
            if module not in self.of:
                self.of[module] = self._build(module)

    def images(self):
        """{module: PeImage} and {module: unwind rules} of the modules whose image was read:
        a cfi.FrameInfo of .eh_frame for x86, an x64unwind.UnwindTable of .pdata for x64."""
        read = [(module, build) for module, build in self.of.items() if build.image is not None]
        return (dict((module, build.image) for module, build in read),
                dict((module, build.frame_info) for module, build in read))

    def _image(self, path):
        if path not in self._read:
            try:
                image = peimage.load(path)
                rules = x64unwind.UnwindTable(image) if image.architecture == "x86_64" else cfi.FrameInfo(image)
                self._read[path] = (image, rules)
            except (OSError, peimage.ImageError):
                self._read[path] = None
        return self._read[path]

    def _identifier(self, path):
        read = self._image(path)
        if read is None:
            raise peimage.ImageError("no PE image")
        return read[0].identifier

    def _build(self, module):
        image_path, debug_path = self.store.find_build(module, self._identifier)
        read = self._image(image_path) if image_path else None
        image, frame_info = read if read else (None, None)
        return Build(module, image_path, debug_path, image, frame_info)
