"""The extension module as the system interpreter imports it."""
import sys

import pytest


def test_the_package_and_its_geometry_submodule_import():
    import zeltrav
    import zeltrav.geom
    from zeltrav.geom import Point3d

    assert zeltrav.geom is sys.modules["zeltrav.geom"]
    assert Point3d(1, 2, 3).x == 1.0


def test_model_error_is_a_runtime_error():
    import zeltrav

    assert issubclass(zeltrav.ModelError, RuntimeError)
    assert zeltrav.ModelError.__module__ == "zeltrav"


def test_the_model_is_out_of_reach_without_a_run():
    import zeltrav

    with pytest.raises(ReferenceError, match="^The script's document lease has expired$"):
        zeltrav.active_model()


def test_the_module_can_be_imported_again():
    import zeltrav

    del sys.modules["zeltrav"]
    import zeltrav as again

    assert again.geom.Point3d(z=2).z == 2.0
    with pytest.raises(ReferenceError):
        again.active_model()


def test_only_the_camera_class_could_be_constructed():
    import zeltrav

    with pytest.raises(TypeError, match="No constructor defined"):
        zeltrav.Model()
