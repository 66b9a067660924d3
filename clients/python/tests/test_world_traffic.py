"""Traffic in the host's weather, over TCP: an uncontrolled aircraft drifts with the wind where it flies (its track is
its airspeed along its heading plus the wind, as the user aircraft's is) and climbs in the lift of a thermal a client
made, and flies level again once the thermal is gone."""

import math
import time

from hosted import WAIT, ChannelTest
from test_surroundings import bearing, distance_m

import velalink as v

FOOT = 0.3048


class TrafficInTheWeather(ChannelTest):
    PLACE, WIND, SPEED = 250, 251, 252

    def setUp(self):
        c = self.client = self.connect()
        for name, units in [("PLANE LATITUDE", "degrees"), ("PLANE LONGITUDE", "degrees"),
                            ("PLANE ALTITUDE", "feet"), ("PLANE HEADING DEGREES TRUE", "degrees"),
                            ("AIRSPEED TRUE", "knots")]:
            c.add_to_data_definition(self.PLACE, name, units)
        for name, units in [("AMBIENT WIND DIRECTION", "degrees"), ("AMBIENT WIND VELOCITY", "knots")]:
            c.add_to_data_definition(self.WIND, name, units)
        c.add_to_data_definition(self.SPEED, "AI Desired Speed", "knots")
        self.addCleanup(c.sync)  # last: the weather's mode is back before the session ends
        self.addCleanup(c.send, "WeatherSetModeCustom")
        c.send("WeatherSetModeGlobal")  # one wind everywhere
        made = c.call("AICreateNonATCAircraft", "AssignedObjectId", RequestID=253, szContainerTitle="Traffic",
                      szTailNumber="G-WIND", InitPos=v.init_position(52.3, -1.2, 3000.0, heading=0.0, airspeed=230))
        self.aircraft = made.object_id
        self.addCleanup(c.send, "AIRemoveObject", ObjectID=self.aircraft, RequestID=253)
        c.set_data_on_sim_object(self.SPEED, [300.0], object_id=self.aircraft)
        c.sync()
        self.assertEqual([], c.refusals())

    def read(self, define_id):
        return self.client.values(self.client.call("RequestDataOnSimObject", "ObjectData", RequestID=define_id,
                                                   DefineID=define_id, ObjectID=self.aircraft,
                                                   Period=v.PERIOD_ONCE))

    def after(self, start, metres):
        """Its place once it has flown more than metres from start."""
        deadline = time.monotonic() + WAIT
        while distance_m(start[0], start[1], *(place := self.read(self.PLACE))[:2]) < metres:
            self.assertLess(time.monotonic(), deadline, place)
            time.sleep(0.1)
        return place

    def test_it_drifts_with_the_wind_off_its_heading(self):
        start = self.after(self.read(self.PLACE), 1.0)  # at its desired speed from the first frame on
        wind_from, wind = self.read(self.WIND)
        self.assertGreater(wind, 1.0)
        latitude, longitude, _, heading, airspeed = end = self.after(start, 1500.0)
        east = airspeed * math.sin(math.radians(heading)) - wind * math.sin(math.radians(wind_from))
        north = airspeed * math.cos(math.radians(heading)) - wind * math.cos(math.radians(wind_from))
        self.assertAlmostEqual(heading, start[3], delta=0.05)  # its nose stays where it was
        track = bearing(start[0], start[1], latitude, longitude)
        expected = math.degrees(math.atan2(east, north)) % 360
        self.assertAlmostEqual((track - expected + 180) % 360 - 180, 0.0, delta=0.2, msg=(start, end))
        self.assertGreater(abs((track - heading + 180) % 360 - 180), 1.0)  # off its heading, not along it

    def test_it_climbs_in_a_thermal_and_holds_its_altitude_after(self):
        c = self.client
        latitude, longitude, feet = self.read(self.PLACE)[:3]
        self.assertAlmostEqual(feet, 3000.0, delta=1.0)  # level, without lift
        thermal = c.call("WeatherCreateThermal", "AssignedObjectId", RequestID=254, lat=latitude, lon=longitude,
                         alt=0.0, radius=20000.0, height=3000.0, coreRate=5.0, coreTurbulence=0.0, sinkRate=0.0,
                         sinkTurbulence=0.0, coreSize=1000.0, coreTransitionSize=100.0, sinkLayerSize=100.0,
                         sinkTransitionSize=100.0).object_id
        deadline = time.monotonic() + WAIT
        while (feet := self.read(self.PLACE)[2]) < 3100.0 and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertGreaterEqual(feet, 3100.0)  # about 16 feet a second at the thermal's centre
        c.send("WeatherRemoveThermal", ObjectID=thermal)
        c.sync()
        self.assertEqual([], c.refusals())
        # Within a second (it looks at the air where it flies once a second) it flies level again.
        held, deadline = self.read(self.PLACE)[2], time.monotonic() + WAIT
        while True:
            time.sleep(0.5)
            feet = self.read(self.PLACE)[2]
            if abs(feet - held) <= 1.0 or time.monotonic() > deadline:
                break
            held = feet
        self.assertAlmostEqual(feet, held, delta=1.0)
