// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A small worldwide schedule in the weatherfax plugin's format, made up for
// tests, loose in the ways the circulating file is: "--" in a comment, tabs,
// entities, lists with spaces, a Map without Duration, a stray closing tag.
// Hamburg and Boston clash at 04:40 and at 05:10.
inline const char world_fixture[] = R"(<?xml version="1.0" encoding="utf-8"?>
<!-- Test stations -- not a real schedule -- times made up. -->
<OpenCPNWeatherFaxSchedules>
  <Station Name="Hamburg (Pinneberg) &amp; Sea" Url="none">
	<Frequency khz="3855, 7880,13882.5">
      <Map Time="0430" Contents="Surface Analysis" Valid="00" Area="A" Duration="20"/>
      <Map Time="0512"	Contents="Sea State 24h" Valid="24" Area="A"/>
    </Frequency>
    <Frequency khz=" 7880 ">
      <Map Time="0600" Contents="Surface Prognosis 36h" Valid="36" Area="A" Duration="12"/>
    </Frequency>
    <Area Name="A" Description="North Atlantic &amp; Europe"/>
  </Station></Map>
  <Station Name="Boston, USA">
    <Frequency khz="6340.5,  12750">
      <Map Time="0440" Contents="Wind/Wave Analysis" Valid="00" Area="B" Duration="15"/>
      <Map Time="0510" Contents="Ice Chart" Area="B" Duration="8"/>
    </Frequency>
  </Station>
</OpenCPNWeatherFaxSchedules>
)";
