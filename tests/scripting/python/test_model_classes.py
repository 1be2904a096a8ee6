"""The model classes as an outside interpreter sees them: all there, none constructible but
Camera, and the model out of reach without a run."""
import pytest

import zeltrav
from zeltrav import Camera
from zeltrav.geom import Point3d, Vector3d

CLASSES = [
    ("Entity", object), ("DrawingElement", "Entity"), ("Collection", object), ("Vertex", "Entity"),
    ("Edge", "DrawingElement"), ("Face", "DrawingElement"), ("Loop", "Entity"), ("EdgeUse", "Entity"),
    ("Curve", "Entity"), ("ArcCurve", "Curve"), ("ComponentDefinition", "Entity"),
    ("ComponentInstance", "DrawingElement"), ("Group", "DrawingElement"), ("Guide", "Entity"),
    ("Material", "Entity"), ("Entities", object), ("Selection", object), ("Operation", object),
    ("Camera", object), ("View", object), ("Model", object),
]


def test_classes_are_registered_in_order():
    registered = [name for name in vars(zeltrav) if isinstance(getattr(zeltrav, name), type)
                  and name != "ModelError"]
    assert registered == [name for name, _ in CLASSES]


@pytest.mark.parametrize("name,base", CLASSES)
def test_class_bases(name, base):
    cls = getattr(zeltrav, name)
    expected = getattr(zeltrav, base) if isinstance(base, str) else None
    if expected is not None:
        assert cls.__bases__ == (expected,)
    else:
        assert all(b.__module__ != "zeltrav" for b in cls.__bases__)


@pytest.mark.parametrize("name", [name for name, _ in CLASSES if name != "Camera"])
def test_only_the_camera_can_be_constructed(name):
    with pytest.raises(TypeError, match="No constructor defined!"):
        getattr(zeltrav, name)()


def test_every_model_access_needs_a_run():
    for _ in range(2):
        with pytest.raises(ReferenceError, match="^The script's document lease has expired$"):
            zeltrav.active_model()


CAMERA_TEXT = "Camera requires finite distinct eye/target, nonparallel up, and 0 < field_of_view < 180"


@pytest.mark.parametrize("arguments", [
    dict(eye=(0, 0, 0), target=(0, 0, 0)),
    dict(eye=(0, 0, 0), target=(0, 0, 5)),
    dict(eye=(0, 0, 0), target=(1, 0, 0), up=(0, 0, 1e-12)),
    dict(eye=(0, 0, 0), target=(1, 0, 0), field_of_view=0),
    dict(eye=(0, 0, 0), target=(1, 0, 0), field_of_view=180),
])
def test_a_degenerate_camera_is_refused(arguments):
    with pytest.raises(ValueError) as error:
        Camera(**arguments)
    assert str(error.value) == CAMERA_TEXT


@pytest.mark.parametrize("fov", [0.1, 179.9])
def test_fields_of_view_just_inside_the_range_are_accepted(fov):
    assert Camera(eye=(0, 0, 0), target=(1, 0, 0), field_of_view=fov).field_of_view == fov


def test_the_up_vector_is_converted_first():
    with pytest.raises(ValueError, match="^Expected three coordinates$"):
        Camera(eye="x", target=(0, 0, 0), up=(1, 2))


def test_a_camera_reads_back_its_values():
    camera = Camera(eye=(1, 2, 3), target=(0, 0, 0))
    assert camera.eye == Point3d(1, 2, 3)
    assert camera.up == Vector3d(0, 0, 1)
    assert camera.perspective is True and camera.field_of_view == 45.0
