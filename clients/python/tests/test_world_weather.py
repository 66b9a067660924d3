"""The weather in the host's world, over TCP: every object's ambient variables read the observation that holds where
it is, in any unit of their kinds; WeatherSetDynamicUpdateRate makes every observation change by itself at its rate
(above 5 as 5), the ambient variables with it, and 0 stops it. WeatherSetObservation's Seconds is the time over
which the new weather takes over; in the global mode the global weather holds everywhere."""

import math
import re
import time

from hosted import WAIT, ChannelTest

import velalink as v

MILLIBARS_PER_INCH = 33.86388666666671
SECONDS_PER_STEP_AT_1 = 10.0  # the dynamic weather's step at rate 1 (300 simulation frames)


AMBIENT = [("AMBIENT WIND DIRECTION", "degrees"), ("AMBIENT WIND VELOCITY", "knots"), ("AMBIENT VISIBILITY", "meters"),
           ("AMBIENT TEMPERATURE", "celsius"), ("SEA LEVEL PRESSURE", "millibars")]


class Weather(ChannelTest):
    AMBIENT, ONLY_AMBIENT = 130, 138  # the ambient variables and the time of day; the ambient variables alone

    def setUp(self):
        c = self.client = self.connect()
        for name, units in AMBIENT + [("ZULU TIME", "seconds")]:
            c.add_to_data_definition(self.AMBIENT, name, units)
        for name, units in AMBIENT:
            c.add_to_data_definition(self.ONLY_AMBIENT, name, units)

    def station(self, icao, latitude, longitude, metar):
        """A station of this client with its observation, and an object standing at it."""
        c = self.client
        c.send("WeatherCreateStation", RequestID=131, szICAO=icao, szName="Python weather", lat=latitude,
               lon=longitude, alt=0.0)
        c.send("WeatherSetObservation", Seconds=0, szMETAR=metar)
        made = c.call("AICreateSimulatedObject", "AssignedObjectId", RequestID=132, szContainerTitle="Python mast",
                      InitPos=v.init_position(latitude, longitude, 0.0))
        self.addCleanup(c.send, "AIRemoveObject", ObjectID=made.object_id, RequestID=132)
        c.sync()
        self.assertEqual([], c.refusals())
        return made.object_id

    def read(self, object_id, define_id=AMBIENT):
        return self.client.values(self.client.call("RequestDataOnSimObject", "ObjectData", RequestID=133,
                                                   DefineID=define_id, ObjectID=object_id, Period=v.PERIOD_ONCE))

    def metar_at(self, icao):
        return self.client.call("WeatherRequestObservationAtStation", "WeatherObservation", RequestID=134,
                                szICAO=icao).metar

    def test_an_object_reads_the_observation_where_it_stands_in_the_units_asked(self):
        c = self.client
        mast = self.station("PWA%d" % self.family, 10.0, 20.0, "PWA%d 181200Z 09015KT 4000 BKN010 M05/M08 A2992"
                            % self.family)
        stood = self.read(mast)
        for value, want in zip(stood, [90.0, 15.0, 4000.0, -5.0, 29.92 * MILLIBARS_PER_INCH]):
            self.assertAlmostEqual(value, want, places=9)
        other = 135
        for name, units in [("AMBIENT WIND DIRECTION", "radians"), ("AMBIENT WIND VELOCITY", "meters per second"),
                            ("AMBIENT VISIBILITY", "feet"), ("SEA LEVEL PRESSURE", "inches of mercury")]:
            c.add_to_data_definition(other, name, units)
        got = self.read(mast, other)
        for value, want in zip(got, [math.pi / 2, 15 * 1852.0 / 3600, 4000 / 0.3048, 29.92]):
            self.assertAlmostEqual(value, want, places=6)
        # The user aircraft reads the observation that holds where it flies, as an interpolated request gives it.
        position = 136
        for name in ("PLANE LATITUDE", "PLANE LONGITUDE"):
            c.add_to_data_definition(position, name, "degrees")
        latitude, longitude = self.read(v.USER_OBJECT, position)
        metar = c.call("WeatherRequestInterpolatedObservation", "WeatherObservation", RequestID=137, lat=latitude,
                       lon=longitude, alt=5000.0).metar
        wind, pressure = re.search(r" (\d{3})(\d{2})KT ", metar), re.search(r" Q(\d{4})", metar)
        ambient = self.read(v.USER_OBJECT)
        for value, want in zip((ambient[0], ambient[1], ambient[4]), (wind.group(1), wind.group(2), pressure.group(1))):
            self.assertAlmostEqual(value, float(want), places=9, msg=metar)
        # The weather is not the object's to write.
        c.set_data_on_sim_object(self.ONLY_AMBIENT, [0.0, 0.0, 0.0, 0.0, 1000.0], object_id=mast)
        c.sync()
        self.assertEqual([(20, i) for i in range(1, 6)], [(r.exception, r.index) for r in c.refusals()])
        self.assertEqual(stood[:5], self.read(mast)[:5])

    def steps_over(self, mast, seconds):
        """The steps the mast's weather took while the simulation ran the seconds, and those seconds."""
        start = self.read(mast)
        deadline = time.monotonic() + WAIT + seconds
        now = start
        while now[5] - start[5] < seconds and time.monotonic() < deadline:
            time.sleep(0.2)
            now = self.read(mast)
        return round((now[0] - start[0]) / 10.0) % 36, now[5] - start[5], now

    def test_the_weather_changes_at_the_rate_set_and_stands_at_0(self):
        c = self.client
        icao = "PWD%d" % self.family
        mast = self.station(icao, 11.0, 21.0, "%s 181200Z 27010KT 9999 FEW030 15/08 Q1013" % icao)
        self.addCleanup(c.send, "WeatherSetDynamicUpdateRate", dwRate=0)
        for value, want in zip(self.read(mast), [270.0, 10.0, 10000.0, 15.0, 1013.0]):
            self.assertAlmostEqual(value, want, places=9)
        for rate, counts_as in [(5, 5), (100, 5), (2, 2)]:
            with self.subTest(rate=rate):
                c.send("WeatherSetDynamicUpdateRate", dwRate=rate)
                steps, seconds, now = self.steps_over(mast, 8.0)
                expected = seconds * counts_as / SECONDS_PER_STEP_AT_1
                self.assertLessEqual(abs(steps - expected), 1.01, (steps, seconds))
                # The station's observation says what the ambient variables read.
                metar = self.metar_at(icao)
                self.assertIn(" %03d10KT " % round(now[0]), metar)
                self.assertIn(" Q%04d" % now[4], metar)
                self.assertLessEqual(abs(now[4] - 1013.0), 12)
        c.send("WeatherSetDynamicUpdateRate", dwRate=0)
        c.sync()
        before = self.read(mast)
        steps, seconds, now = self.steps_over(mast, 4.0)
        self.assertEqual((0, before[:5]), (steps, now[:5]), seconds)


    def test_a_new_observation_takes_over_over_its_seconds(self):
        c = self.client
        icao = "PWC%d" % self.family
        mast = self.station(icao, 12.0, 22.0, "%s 181200Z 27010KT 9999 FEW030 15/08 Q1013" % icao)
        target = "%s 181200Z 33030KT 4000 BKN010 05/M02 Q0993" % icao
        c.send("WeatherSetObservation", Seconds=6, szMETAR=target)
        c.sync()
        self.assertEqual([], c.refusals())
        want = [330.0, 30.0, 4000.0, 5.0, 993.0]
        seen, deadline = [self.read(mast)[:5]], time.monotonic() + WAIT + 6
        while seen[-1] != want and time.monotonic() < deadline:
            time.sleep(0.2)
            seen.append(self.read(mast)[:5])
        self.assertEqual(want, seen[-1])
        self.assertEqual(target, self.metar_at(icao))
        # Each datum went from where it was to the target without turning back, and was seen between them.
        for i, (first, last) in enumerate(zip([270.0, 10.0, 10000.0, 15.0, 1013.0], want)):
            values = [s[i] for s in seen]
            self.assertEqual(values, sorted(values, reverse=last < first), i)
            self.assertTrue(any(min(first, last) < x < max(first, last) for x in values), (i, values))

    def test_in_the_global_mode_the_global_weather_holds_everywhere(self):
        c = self.client
        icao = "PWG%d" % self.family
        mast = self.station(icao, 13.0, 23.0, "%s 181200Z 09015KT 4000 BKN010 M05/M08 Q0990" % icao)
        self.addCleanup(c.send, "WeatherSetModeCustom")
        stood = self.read(mast)[:5]
        self.assertEqual([90.0, 15.0, 4000.0, -5.0, 990.0], stood)
        c.send("WeatherSetModeGlobal")
        c.sync()
        glob = c.call("WeatherRequestObservationAtStation", "WeatherObservation", RequestID=139, szICAO="GLOB").metar
        at_mast = c.call("WeatherRequestInterpolatedObservation", "WeatherObservation", RequestID=139, lat=13.0,
                         lon=23.0, alt=0.0).metar
        self.assertEqual(glob, at_mast)
        position = 140
        for name in ("PLANE LATITUDE", "PLANE LONGITUDE"):
            c.add_to_data_definition(position, name, "degrees")
        latitude, longitude = self.read(v.USER_OBJECT, position)
        self.assertEqual(self.read(mast)[:5], self.read(v.USER_OBJECT)[:5])
        self.assertEqual(glob, c.call("WeatherRequestInterpolatedObservation", "WeatherObservation", RequestID=139,
                                      lat=latitude, lon=longitude, alt=5000.0).metar)
        self.assertNotEqual(stood, self.read(mast)[:5])
        c.send("WeatherSetModeCustom")
        c.sync()
        self.assertEqual(stood, self.read(mast)[:5])
