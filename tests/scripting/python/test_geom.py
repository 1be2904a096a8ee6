"""zeltrav.geom values: construction, refusals, arithmetic and the unit helpers."""
import math

import pytest

from zeltrav.geom import (Point3d, Transformation, Vector3d, _point, _transform,
                          inches, mm, to_inches, to_mm)

FINITE = "^Coordinates must be finite$"
NOT_POINT = "^Expected Point3d or a three-number sequence$"
ZERO = "^A zero vector has no direction$"


def xyz(value):
    return (value.x, value.y, value.z)


def near(a, b, tolerance=1e-12):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


@pytest.mark.parametrize("make, expected", [
    (lambda: Point3d(), (0.0, 0.0, 0.0)),
    (lambda: Point3d(1), (1.0, 0.0, 0.0)),
    (lambda: Point3d(z=2), (0.0, 0.0, 2.0)),
    (lambda: Point3d([1, 2, 3]), (1.0, 2.0, 3.0)),
    (lambda: Point3d((1, 2, 3)), (1.0, 2.0, 3.0)),
])
def test_point_forms(make, expected):
    assert xyz(make()) == expected


@pytest.mark.parametrize("make, error, message", [
    (lambda: Point3d("abc"), TypeError, NOT_POINT),
    (lambda: Point3d([1, 2]), ValueError, "^Expected three coordinates$"),
    (lambda: Point3d([1, math.inf, 0]), ValueError, FINITE),
    (lambda: Point3d(math.nan, 0, 0), ValueError, FINITE),
    (lambda: Point3d(Point3d()), TypeError, None),
    (lambda: Point3d().distance(Vector3d(1, 0, 0)), TypeError, NOT_POINT),
    (lambda: hash(Point3d()), TypeError, None),
    (lambda: Point3d() == None, TypeError, None),  # noqa: E711
    (lambda: Vector3d((1, 2, 3)), TypeError, None),
    (lambda: 2 * Vector3d(1, 0, 0), TypeError, None),
    (lambda: Vector3d(1, 0, 0) * math.nan, ValueError, FINITE),
    (lambda: Vector3d().normalize(), ValueError, ZERO),
    (lambda: Vector3d().angle_between(Vector3d(1, 0, 0)), ValueError, ZERO),
    (lambda: Transformation.rotation((0, 0, 1), 1.0), TypeError, None),
    (lambda: Transformation.rotation(Vector3d(), math.inf), ValueError, ZERO),
    (lambda: Transformation.rotation(origin=(0, 0, 0), axis=(0, 0, 0), angle=math.inf), ValueError, FINITE),
    (lambda: Transformation.scaling(0).inverse(), ValueError, "^Transformation is singular$"),
    (lambda: Transformation.scaling(math.inf), ValueError, FINITE),
    (lambda: _transform(range(11)), IndexError, None),
    (lambda: to_inches(math.nan), ValueError, FINITE),
])
def test_refusals(make, error, message):
    with pytest.raises(error, match=message):
        make()


def test_point_arithmetic():
    assert Point3d().distance((3, 4, 0)) == 5.0
    assert xyz(Point3d(1, 1, 1) + Vector3d(1, 2, 3)) == (2.0, 3.0, 4.0)
    assert isinstance(Point3d(1, 1, 1) - Point3d(), Vector3d)
    assert isinstance(Point3d(1, 1, 1) - Vector3d(1, 0, 0), Point3d)
    assert Point3d(1, 2, 3) == Point3d(1, 2, 3)


def test_vector_values():
    assert list(Vector3d(1, 2, 3)) == [1.0, 2.0, 3.0]
    negated = -Vector3d()
    assert all(c == 0.0 and math.copysign(1.0, c) == -1.0 for c in negated)
    assert near(xyz(Vector3d(1e-300, 0, 0).normalize()), (1.0, 0.0, 0.0))
    assert Vector3d(1, 0, 0).angle_between(Vector3d(-2, 0, 0)) == math.pi
    v = Vector3d(0.3, -0.4, 0.5)
    assert v.angle_between(v) == 0.0
    assert Vector3d(3, 4, 0).length == 5.0
    assert xyz(Vector3d(1, 0, 0).cross(Vector3d(0, 1, 0))) == (0.0, 0.0, 1.0)


def test_rotations():
    quarter = Transformation.rotation(Vector3d(0, 0, 1), math.pi / 2)
    assert near(xyz(quarter * Point3d(1, 0, 0)), (0.0, 1.0, 0.0))
    about_line = Transformation.rotation(origin=(1, 0, 0), axis=(0, 0, 1), angle=1)
    assert near(xyz(about_line * Point3d(1, 0, 5)), (1.0, 0.0, 5.0))
    assert near(xyz(Transformation.rotation(Point3d(), Point3d(0, 0, 1), math.pi) * Point3d(1, 0, 0)),
                (-1.0, 0.0, 0.0))


def test_composition_and_inverse():
    a = Transformation.rotation(Vector3d(1, 2, 3), 0.7) * Transformation.translation(Vector3d(1, -2, 0.5))
    b = Transformation.scaling(2.5) * Transformation.rotation(Vector3d(0, 1, 0), -1.1)
    p = Point3d(0.3, 4, -2)
    identity = a * a.inverse()
    assert near(_values(identity), _values(Transformation()))
    assert near(xyz((a * b) * p), xyz(a * (b * p)))
    assert Transformation() == Transformation()
    assert xyz(Transformation.translation(Vector3d(1, 2, 3)) * Vector3d(1, 0, 0)) == (1.0, 0.0, 0.0)


def _values(t):
    return [c for column in (t * Vector3d(1, 0, 0), t * Vector3d(0, 1, 0), t * Vector3d(0, 0, 1),
                             t * Point3d()) for c in xyz(column)]


def test_transform_from_twelve_numbers():
    t = _transform(range(12))
    assert xyz(t * Vector3d(1, 0, 0)) == (0.0, 4.0, 8.0)
    assert xyz(t * Vector3d(0, 1, 0)) == (1.0, 5.0, 9.0)
    assert xyz(t * Vector3d(0, 0, 1)) == (2.0, 6.0, 10.0)
    assert xyz(t * Point3d()) == (3.0, 7.0, 11.0)
    assert _transform(range(13)) == t


def test_unit_helpers():
    assert inches(1) == 0.0254
    assert mm(1) == 0.001
    assert to_mm(0.0254) == pytest.approx(25.4)
    assert to_inches(0.0254) == 1.0
    assert math.isnan(_point(math.nan, 0, 0).x)


# print(Point3d(1, 2, 3)) showed "<zeltrav.geom.Point3d object at 0x...>": the values
# had no repr of their own, so a script could not see a coordinate without spelling it out.
@pytest.mark.parametrize("value, text", [
    (Point3d(1, 2, 3), "Point3d(1.0, 2.0, 3.0)"),
    (Point3d(0.1, -2.5e-12, 1e20), "Point3d(0.1, -2.5e-12, 1e+20)"),
    (-Vector3d(), "Vector3d(-0.0, -0.0, -0.0)"),
    (Vector3d(0, 0, 1), "Vector3d(0.0, 0.0, 1.0)"),
    (Transformation(), "Transformation()"),
    (Transformation.translation(Vector3d(1, 2, 3)), "Transformation.translation(Vector3d(1.0, 2.0, 3.0))"),
    (Transformation.scaling(2.5), "Transformation.scaling(2.5)"),
    (_transform(range(12)),
     "<Transformation [[0.0, 1.0, 2.0, 3.0], [4.0, 5.0, 6.0, 7.0], [8.0, 9.0, 10.0, 11.0]]>"),
])
def test_values_show_their_coordinates(value, text):
    assert repr(value) == text
    assert str(value) == text


@pytest.mark.parametrize("value", [
    Point3d(0.1, 0.2, 0.30000000000000004),
    Vector3d(1 / 3, -7, 2e-300),
    Transformation(),
    Transformation.translation(Vector3d(0.1, 0, -4)),
    Transformation.scaling(1 / 3),
])
def test_evaluable_reprs_read_back_to_the_same_value(value):
    names = {"Point3d": Point3d, "Vector3d": Vector3d, "Transformation": Transformation}
    assert eval(repr(value), names) == value
